/*
 * Serves JSON requests over a local socket and runs the TUN core as a child process. Each
 * connection is its own coroutine: serve checks the peer and reads a line, handle picks the
 * operation, and tunUp or stopCore does the slow work while the event loop keeps running. They
 * share m_core, the output buffer and the started flag, and coreChanged wakes a start that waits
 * for any of these to change. The helper can be destroyed during a wait, so coroutines hold a
 * QPointer to it and check that before touching members again. m_tunUpBusy admits one start at a
 * time, and m_stopRequests tells that start when a tun_down came in between.
 */
#include "standins/core/helperdaemon.h"

#include "standins/core/coreservice.h"
#include "standins/core/signalwatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

#include <qcoroprocess.h>
#include <qcorosignal.h>

#include <cstdio>

#include <csignal>

#include <cerrno>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>

namespace vorn::standin {

using json = nlohmann::ordered_json;

namespace {

// The tail of the core's output held in memory, for spotting the started line and for the log in a
// failure answer. The log file receives the output uncut.
constexpr qint64 kOutputKeep = 64 * 1024;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Configurations name the list directory by this mark, and tunUp puts geoDir in its place.
const QByteArray kFilesPlaceholder = "__VORN_FILES_DIR__";

json failure(const QString& error)
{
    json answer;
    answer["ok"] = false;
    answer["error"] = error.toStdString();
    return answer;
}

json success()
{
    json answer;
    answer["ok"] = true;
    return answer;
}

// None covers a missing member, a wrong type such as the text "8080", and a number outside 1 to
// 65535, so callers need a single test.
std::optional<int> portMember(const json& request, const char* key)
{
    const auto it = request.find(key);
    if (it == request.end() || !it->is_number_integer())
        return std::nullopt;
    const auto port = it->get<qint64>();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<int>(port);
}

// Searches from the end for a line that is not blank: "a\nerror: x\n\n" gives "error: x". Output
// without such a line gives an empty string.
QString lastLine(const QByteArray& output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->trimmed().isEmpty())
            return QString::fromUtf8(it->trimmed());
    return {};
}

// The run directory, made 0700 from the start; one left by an older helper is
// narrowed to that too.
bool makeOwnerOnlyDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Creating with 0700 leaves no moment at which others could enter the directory. EEXIST goes
    // on to the checks below, and ENOENT means that a parent is missing, so the parents are made
    // and the call is repeated.
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno != EEXIST && errno != ENOENT)
            return false;
        if (errno == ENOENT) {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || ::mkdir(native.constData(), 0700) != 0)
                return false;
        }
    }
    struct stat info = {};
    // lstat does not follow links, so a symbolic link at this path is refused even if it leads to
    // a directory.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Only group and other bits call for a change: 0755 & 0077 is 0055, so such a directory is
    // narrowed to 0700.
    return (info.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace

// SO_PEERCRED yields the credentials recorded when the connection was made. An answer of
// unexpected size counts as unknown.
std::optional<uid_t> peerUid(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

// The log is held by pointer and not owned, so it must outlive the helper.
HelperDaemon::HelperDaemon(HelperOptions options, const CoreLog* log, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_log(log)
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

HelperDaemon::~HelperDaemon()
{
    // Harmless after an earlier shutdown(): by then m_core is empty and the server no longer
    // listens.
    shutdown();
}

bool HelperDaemon::listen(QString* error)
{
    QDir().mkpath(QFileInfo(m_options.socketPath).absolutePath());
    // A socket left by an earlier helper blocks the address.
    QLocalServer::removeServer(m_options.socketPath);
    // Anyone may connect; the peer's uid decides who is served.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!m_server.listen(m_options.socketPath)) {
        *error = "cannot listen on " + m_options.socketPath + ": " + m_server.errorString();
        return false;
    }
    return true;
}

// Blocks instead of awaiting, because the event loop may be about to end. A stubborn core costs up
// to 3 seconds after terminate and as long again after kill.
void HelperDaemon::shutdown()
{
    if (m_core) {
        // Without this the core's exit would call back into the helper during the wait below.
        m_core->disconnect(this);
        m_core->terminate();
        if (!m_core->waitForFinished(int(kCoreStopLimit.count()))) {
            m_core->kill();
            m_core->waitForFinished(int(kCoreStopLimit.count()));
        }
        m_core.reset();
    }
    QFile::remove(QFileInfo(m_options.coreLog).absolutePath() + QStringLiteral("/tun-core.json"));
    if (m_server.isListening()) {
        m_server.close();
        QFile::remove(m_options.socketPath);
    }
}

// A live process is not enough: until the started line has been seen, the core does not count as
// running.
bool HelperDaemon::coreRunning() const
{
    return m_core && m_core->state() == QProcess::Running && m_coreStarted;
}

Detached HelperDaemon::serve(QLocalSocket* rawSocket)
{
    // The server is the parent of its pending sockets. Detaching this one leaves the LaterPtr as
    // its sole owner, so that closing the server does not delete it under the coroutine.
    rawSocket->setParent(nullptr);
    LaterPtr<QLocalSocket> socket(rawSocket);
    QPointer<HelperDaemon> self(this);
    // 64 KiB above the request cap, so an oversized request can fill the buffer past the cap and
    // be recognised below.
    socket->setReadBufferSize(kRequestCap + 64 * 1024);

    // Gives the socket away after writing, so it may be called once per connection and the socket
    // must not be used afterwards.
    auto reply = [&socket](const json& answer) {
        socket->write(QByteArray::fromStdString(answer.dump()) + '\n');
        closeAfterWriting(socket.release());
    };

    const auto uid = peerUid(socket->socketDescriptor());
    // The check comes before any request byte is read. A peer whose uid cannot be learnt is
    // refused like a stranger.
    if (!uid || (*uid != m_options.uid && *uid != 0)) {
        m_log->warn("refused a peer with uid " + (uid ? QString::number(*uid) : QStringLiteral("unknown")));
        reply(failure(QStringLiteral("not allowed")));
        co_return;
    }

    const auto line = co_await readUntil(socket.get(), "\n", kRequestCap, kRequestLimit);
    if (!self)
        co_return;
    if (!line) {
        // Only a request that reached the cap without a line end gets an answer; otherwise the
        // connection just ends.
        if (socket->bytesAvailable() >= kRequestCap)
            reply(failure(QStringLiteral("request too large")));
        co_return;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    const json request = json::parse(line->constData(), line->constData() + line->size(), nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        reply(failure(QStringLiteral("bad request")));
        co_return;
    }
    const json answer = co_await handle(request);
    if (!self)
        co_return;
    reply(answer);
}

// The request is taken by value because a coroutine's parameters must stay alive across its waits.
// A missing or non-text op becomes empty and ends as an unknown op.
QCoro::Task<json> HelperDaemon::handle(json request)
{
    const std::string op = request.contains("op") && request["op"].is_string() ? request["op"].get<std::string>() : "";
    m_log->info("request " + QString::fromStdString(op.empty() ? "without op" : op));
    QPointer<HelperDaemon> self(this);
    if (op == "version") {
        json answer = success();
        answer["version"] = VORN_CORE_VERSION;
        co_return answer;
    }
    if (op == "status") {
        json answer = success();
        answer["running"] = coreRunning();
        if (m_proxy)
            answer["proxy"] = { { "http_port", m_proxy->first }, { "socks_port", m_proxy->second } };
        else
            answer["proxy"] = nullptr;
        co_return answer;
    }
    if (op == "tun_up")
        co_return co_await tunUp(std::move(request));
    if (op == "tun_down") {
        // Counted before the core is stopped, since stopCore wakes a waiting tunUp and that start
        // must already see the new number.
        ++m_stopRequests;
        co_await stopCore();
        co_return success();
    }
    if (op == "set_proxy") {
        const auto http = portMember(request, "http_port");
        const auto socks = portMember(request, "socks_port");
        // Both ports are checked before anything is stored, so a bad request leaves the earlier
        // proxy state as it was.
        if (!http || !socks)
            co_return failure(QStringLiteral("set_proxy needs http_port and socks_port from 1 to 65535"));
        m_proxy = std::pair { *http, *socks };
        m_log->info(
            "system proxy set to 127.0.0.1: http " + QString::number(*http) + ", socks " + QString::number(*socks));
        co_return success();
    }
    // Clearing twice succeeds as well; only the first call has something to log.
    if (op == "clear_proxy") {
        if (m_proxy)
            m_log->info(QStringLiteral("system proxy cleared"));
        m_proxy.reset();
        co_return success();
    }
    co_return failure("unknown op " + QString::fromStdString(op));
}

// Replaces the running core with one for the given configuration, and answers once it reports that
// it listens or has failed. The order matters: stop the old core, write the files, reset the
// output state, connect the signals, start, wait.
QCoro::Task<json> HelperDaemon::tunUp(json request)
{
    QPointer<HelperDaemon> self(this);
    const auto config = request.find("config");
    if (config == request.end() || !config->is_string())
        co_return failure(QStringLiteral("tun_up without config"));
    if (m_tunUpBusy)
        co_return failure(QStringLiteral("another tun_up is in progress"));
    // Set after the refusals above, so a refused request does not clear the flag of the start in
    // progress. From here on every return goes through give(), directly or by way of stopped().
    m_tunUpBusy = true;
    // If this is 4 and a tun_down raises the counter to 5, overtaken() becomes true at the next
    // check.
    const quint64 stopsBefore = m_stopRequests;
    // A tun_down that arrives while this start waits ends it: the core it
    // started is gone, so nothing of it may be touched after that.
    auto overtaken = [&] { return !self || m_stopRequests != stopsBefore; };
    auto give = [&](json answer) {
        if (self)
            m_tunUpBusy = false;
        return answer;
    };
    auto stopped = [&] {
        return give(failure(self ? QStringLiteral("tun_down stopped the core before it started")
                                 : QStringLiteral("helper stopped")));
    };

    co_await stopCore();
    if (overtaken())
        co_return stopped();

    QByteArray text = QByteArray::fromStdString(config->get<std::string>());
    text.replace(kFilesPlaceholder, m_options.geoDir.toUtf8());
    const QString runDir = QFileInfo(m_options.coreLog).absolutePath();
    if (!makeOwnerOnlyDir(runDir))
        co_return give(failure("cannot create " + runDir));
    // The configuration holds the API secret and the log names every
    // destination: both are the owner's alone from the moment they exist.
    const QString configPath = runDir + QStringLiteral("/tun-core.json");
    // NewOnly fails on an existing file, so a leftover is removed first. The new file then gets
    // its permissions at creation instead of keeping old ones.
    QFile::remove(configPath);
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) || configFile.write(text) != text.size())
        co_return give(failure("cannot write " + configPath + ": " + configFile.errorString()));
    configFile.close();

    // A QFile must be closed before it can take another name.
    m_coreLogFile.close();
    m_coreLogFile.setFileName(m_options.coreLog);
    // The permissions given to open() apply only to a file it creates; setPermissions narrows a
    // log that already exists.
    if (!m_coreLogFile.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)
        || !m_coreLogFile.setPermissions(kOwnerOnly))
        co_return give(failure("cannot write " + m_options.coreLog + ": " + m_coreLogFile.errorString()));
    // A started line left from the previous core would make this one look ready at once.
    m_coreOutput.clear();
    m_coreStarted = false;

    m_core = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUST_LOG"), QStringLiteral("info"));
    m_core->setProcessEnvironment(environment);
    // With both channels merged, one signal delivers the core's errors along with its normal
    // output.
    m_core->setProcessChannelMode(QProcess::MergedChannels);
    m_core->setWorkingDirectory(runDir);
    // A helper killed outright takes its core along.
    m_core->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // stopCore can empty m_core during a wait, so the loop uses this pointer, and only after
    // overtaken() has returned false.
    QProcess* core = m_core.get();
    connect(core, &QProcess::readyReadStandardOutput, this, &HelperDaemon::onCoreOutput);
    connect(core, &QProcess::finished, this, [this](int code) {
        // Collects the last output before waking the start, so that lastLine can find the core's
        // final message.
        onCoreOutput();
        m_log->warn("core exited with code " + QString::number(code));
        Q_EMIT coreChanged();
    });
    // A program that cannot be started reports an error but never finishes, so the wait needs this
    // signal too.
    connect(core, &QProcess::errorOccurred, this, [this] { Q_EMIT coreChanged(); });
    m_log->info(QStringLiteral("starting the core for TUN mode"));
    core->start(m_options.coreExecutable, { QStringLiteral("__run-core-file"), configPath });

    // Until the core says it listens, ends, a stop overtakes it, or the time is up.
    bool timedOut = false;
    LaterPtr<QTimer> timer(new QTimer);
    timer->setSingleShot(true);
    connect(timer.get(), &QTimer::timeout, this, [this, &timedOut] {
        timedOut = true;
        Q_EMIT coreChanged();
    });
    timer->start(kCoreStartLimit);
    // coreChanged says only that something changed; each round tests the actual state again.
    while (!timedOut && !m_coreStarted && core->state() != QProcess::NotRunning) {
        // One waker per wait: it fires once however often the core changes,
        // so no late resumption reaches a finished coroutine.
        LaterPtr<Waker> waker(new Waker);
        connect(this, &HelperDaemon::coreChanged, waker.get(), &Waker::fire);
        co_await qCoro(waker.get(), &Waker::fired);
        if (overtaken())
            co_return stopped();
    }
    timer->stop();
    // A core that printed the started line and then died still counts as a failure.
    if (m_coreStarted && core->state() == QProcess::Running)
        co_return give(success());

    // State, exit code and error text are taken now because stopCore hands the process over for
    // disposal.
    const bool exited = core->state() == QProcess::NotRunning;
    const int code = core->exitCode();
    const QString error = core->error() == QProcess::FailedToStart ? "cannot start the core: " + core->errorString()
        : exited                                                   ? lastLine(m_coreOutput)
                                                                   : QStringLiteral("the core did not start in time");
    // A copy, because the helper and its buffer may be gone after the wait.
    const QByteArray output = m_coreOutput;
    co_await stopCore();
    // A core that ended with code 1 and printed nothing is reported as "core exited with code 1".
    json answer = failure(error.isEmpty() ? "core exited with code " + QString::number(code) : error);
    answer["log"] = QString::fromUtf8(output).toStdString();
    co_return give(std::move(answer));
}

void HelperDaemon::onCoreOutput()
{
    if (!m_core)
        return;
    const QByteArray data = m_core->readAllStandardOutput();
    if (data.isEmpty())
        return;
    m_coreLogFile.write(data);
    m_coreLogFile.flush();
    // Appending before the search finds a started line that arrived in two pieces. At 60 KiB held
    // and 10 KiB new, the oldest 6 KiB are dropped.
    m_coreOutput += data;
    if (m_coreOutput.size() > kOutputKeep)
        m_coreOutput = m_coreOutput.right(kOutputKeep);
    if (!m_coreStarted && m_coreOutput.contains(kStartedLine)) {
        m_coreStarted = true;
        m_log->info(QStringLiteral("core started for TUN mode"));
    }
    Q_EMIT coreChanged();
}

// Ends the core politely, then by force, waiting up to 3 seconds each time. Without a core it
// returns at once.
QCoro::Task<> HelperDaemon::stopCore()
{
    if (!m_core)
        co_return;
    // Let go later: this may run inside one of the process's own signals.
    LaterPtr<QProcess> core(m_core.release());
    // Late output and the exit of this core must not be taken for those of a later one.
    core->disconnect(this);
    QPointer<HelperDaemon> self(this);
    // A start waiting for this core learns at once that it is gone.
    Q_EMIT coreChanged();
    // Slots of the signal run arbitrary code, so the helper may already be gone here.
    if (!self)
        co_return;
    if (core->state() != QProcess::NotRunning) {
        core->terminate();
        if (!co_await qCoro(core.get()).waitForFinished(kCoreStopLimit)) {
            core->kill();
            co_await qCoro(core.get()).waitForFinished(kCoreStopLimit);
        }
    }
    if (!self)
        co_return;
    m_coreStarted = false;
    // The configuration holds the API secret, so it is not left behind once the core has ended.
    QFile::remove(QFileInfo(m_options.coreLog).absolutePath() + QStringLiteral("/tun-core.json"));
    m_log->info(QStringLiteral("core stopped"));
}

int runHelper(const QStringList& arguments)
{
    auto usage = [](const QString& reason) {
        std::fprintf(stderr, "vorn: %s\n", reason.toUtf8().constData());
        return 2;
    };
    HelperOptions options;
    options.coreExecutable = QCoreApplication::applicationFilePath();
    bool haveUid = false;
    // Options come in pairs: the body steps on to the value and the loop to the next option. A
    // repeated option takes its last value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (i + 1 >= arguments.size())
            return usage(option + " needs a value");
        const QString value = arguments[++i];
        if (option == QLatin1String("--uid")) {
            bool ok = false;
            const uint uid = value.toUInt(&ok);
            if (!ok)
                return usage("--uid " + value + " is not a user id");
            options.uid = uid;
            haveUid = true;
        } else if (option == QLatin1String("--socket")) {
            options.socketPath = value;
        } else if (option == QLatin1String("--core-log")) {
            options.coreLog = value;
        } else if (option == QLatin1String("--geo-dir")) {
            options.geoDir = value;
        } else {
            return usage("unknown option " + option);
        }
    }
    // The default uid is 0, so a forgotten option would silently mean root; it has to be given.
    if (!haveUid)
        return usage(QStringLiteral("__helper needs --uid"));

    // Declared before the daemon, so it is destroyed after it and the daemon's pointer stays
    // valid.
    const CoreLog log(logLevelFromText(qgetenv("RUST_LOG")));
    HelperDaemon daemon(options, &log);
    QString error;
    if (!daemon.listen(&error)) {
        std::fprintf(stderr, "vorn: %s\n", error.toUtf8().constData());
        return 1;
    }
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, qApp, [&](int number) {
        log.info("helper stopping on signal " + QString::number(number));
        // The core and the socket are cleaned up before the event loop is told to end.
        daemon.shutdown();
        QCoreApplication::exit(0);
    });
    log.info("helper " + QStringLiteral(VORN_CORE_VERSION) + " listening on " + options.socketPath + " for uid "
        + QString::number(options.uid));
    return QCoreApplication::exec();
}

} // namespace vorn::standin
