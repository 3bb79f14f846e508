/*
 * Runs the core from a configuration file. runCoreFile parses the file, connects the signal
 * handling, opens the listeners through CoreService::start and stays in the event loop until
 * something calls exit. The service owns the configuration and the traffic counters and gives the
 * inbounds pointers to both, so they must not outlive it. A QCoreApplication has to exist before
 * runCoreFile is called.
 */
#include "standins/core/coreservice.h"

#include "standins/core/signalwatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace vorn::standin {

CoreService::CoreService(CoreConfig config, const CoreLog* log, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(log)
{
}

bool CoreService::start(QString* error)
{
    // Nothing is logged until every listener is open: a refusal is the one
    // line on standard error.
    bool tun = false;
    for (const InboundEntry& entry : m_config.inbounds) {
        if (entry.kind == InboundEntry::Kind::Tun) {
            // A TUN entry opens nothing and is no failure; it is only remembered, for a log line
            // once the listeners are up.
            tun = true;
            continue;
        }
        auto inbound = std::make_unique<ProxyInbound>(entry, &m_config, &m_counters, m_log);
        if (!inbound->listen(error)) {
            m_inbounds.clear();
            return false;
        }
        m_inbounds.push_back(std::move(inbound));
    }
    if (m_config.api) {
        // The API gets the same counters as the inbounds, so it reports their traffic taken
        // together.
        m_api = std::make_unique<ClashApi>(*m_config.api, &m_counters, m_log);
        if (!m_api->listen(error)) {
            m_api.reset();
            m_inbounds.clear();
            return false;
        }
    }
    if (tun)
        m_log->info(QStringLiteral("tun inbound accepted; this core does not open a TUN device"));
    for (const auto& inbound : m_inbounds)
        m_log->info("listening: " + inbound->name());
    if (m_config.api)
        m_log->info("api listening: " + m_config.api->address.text());
    return true;
}

int runCoreFile(const QString& path)
{
    auto refuse = [](const QString& reason) {
        std::fprintf(stderr, "vorn: %s\n", reason.toUtf8().constData());
        return 1;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse("cannot read " + path + ": " + file.errorString());
    const QByteArray text = file.readAll();
    GeoCache geo;
    CoreConfig config;
    try {
        config = parseCoreConfig(text, geo);
    } catch (const ConfigError& error) {
        return refuse(QString::fromStdString(error.what()));
    }

    // With RUST_LOG unset the text is empty, which leaves the level at info.
    const CoreLog log(logLevelFromText(qgetenv("RUST_LOG")));
    CoreService service(std::move(config), &log);
    // Test modes of a misbehaving core: "never-listen", "listen-late=MS"
    // (opens its listeners that much later), "ignore-term" (stays on SIGTERM).
    const QString mode = qEnvironmentVariable("VORN_STANDIN_CORE_MODE");
    const bool ignoreTerm = mode == u"ignore-term";
    // The result is the process's exit code, 0 for success. The captured references stay valid for
    // the delayed call below, because this function does not return before the event loop ends.
    const auto open = [&service, &log, &refuse]() -> int {
        QString error;
        if (!service.start(&error))
            return refuse(error);
        log.info(QString::fromLatin1(kStartedLine));
        return 0;
    };
    SignalWatcher watcher;
    // Connected before the listeners open, so a signal can also end a process that is still
    // waiting in "listen-late" or sits in "never-listen".
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, qApp, [&log, ignoreTerm](int number) {
        if (ignoreTerm)
            return;
        log.info("stopping on signal " + QString::number(number));
        QCoreApplication::exit(0);
    });
    if (mode.startsWith(u"listen-late=")) {
        // The prefix has 12 characters, so "listen-late=500" opens after 500 ms; a value that is
        // no number reads as 0. The event loop is running by then, so a refusal has to go through
        // exit(1) to become the exit code.
        QTimer::singleShot(mode.mid(12).toInt(), qApp, [&open] {
            if (open() != 0)
                QCoreApplication::exit(1);
        });
    } else if (mode != u"never-listen") {
        // The loop has not started yet, so a refusal is returned directly.
        if (const int refused = open(); refused != 0)
            return refused;
    }
    return QCoreApplication::exec();
}

} // namespace vorn::standin
