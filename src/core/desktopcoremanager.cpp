/*
 * Runs the core either behind a TUN interface through the helper or as a child process with local
 * proxy ports, and reports each state through the status callback. A start first clears the
 * previous session, then prepares the configuration, brings the core up and publishes "running";
 * stopSession() takes the same pieces down again. These coroutines can overlap, so start, stop and
 * tearDown each raise m_generation, and a start that finds a different number after an await gives
 * up silently. m_stopping tells the exit and polling callbacks that the core's end is expected.
 * The core's collected output feeds error texts and the log view, while traffic totals come from
 * its local HTTP API.
 */
#include "core/desktopcoremanager.h"

#include "store/applog.h"
#include "base/detached.h"
#include "base/runfolder.h"
#include "platform/childprocess.h"
#include "platform/outsidejson.h"
#include "platform/privilegedrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const QString kVpnTag = QStringLiteral("VPN");
const std::string kFilesDirPlaceholder = "__VORN_FILES_DIR__";
constexpr Millis kTrafficTransferLimit = 2s;
constexpr Millis kTrafficOverallLimit = 5s;

// Thrown inside a start that a later start, stop or tear-down overtook.
struct Superseded { };

std::unique_ptr<PrivilegedRunner> makePlatformRunner()
{
#ifdef Q_OS_MACOS
    return nullptr; // the administrator prompt through osascript
#else
    return std::make_unique<LocalPrivilegedRunner>();
#endif
}

// Walks arrays and objects recursively and changes string values only, not object keys. The search
// resumes behind the inserted text, so a replacement that itself contained the placeholder could
// not loop forever.
void replacePlaceholder(json& value, const std::string& replacement)
{
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        for (std::size_t at = text.find(kFilesDirPlaceholder); at != std::string::npos;
             at = text.find(kFilesDirPlaceholder, at + replacement.size()))
            text.replace(at, kFilesDirPlaceholder.size(), replacement);
    } else if (value.is_structured()) {
        for (auto& member : value)
            replacePlaceholder(member, replacement);
    }
}

// Listening on port 0 lets the system choose a port. It is released before returning because the
// core, not this process, has to bind it.
quint16 findFreeLocalPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error(("Нет свободного локального порта: " + server.errorString()).toStdString());
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A missing or non-numeric member counts as 0, and a fraction is cut off, so 12.9 becomes 12.
qint64 jsonCount(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->is_number_float() ? static_cast<qint64>(it->get<double>()) : it->get<qint64>();
}

Detached pollStatusOnce(QPointer<DesktopCoreManager> self, HelperClient helper, std::function<void()> onStopped)
{
    const std::optional<bool> running = co_await helper.tunStatus();
    // Only a definite "not running" counts. An empty optional, meaning no status was obtained,
    // leaves the session alone.
    if (self && running == false)
        onStopped();
}

} // namespace

CoreStateError::CoreStateError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Keeps the last count non-blank lines: "a\n\nb\nc\n" with a count of 2 gives "b\nc". The result
// has no final newline, and text without any content gives a fixed note instead of an empty
// string.
QString outputTail(const QString& text, int count)
{
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            kept << line;
    }
    if (kept.isEmpty())
        return QStringLiteral("(no process output)");
    return kept.mid(std::max<qsizetype>(0, kept.size() - count)).join(QLatin1Char('\n'));
}

// A runner passed in stays owned by the caller; otherwise the platform's own is kept in
// m_ownRunner. Members initialise in declaration order, so the header must declare m_paths and
// m_ownRunner before the members built from them.
DesktopCoreManager::DesktopCoreManager(
    StatusCallback onStatus, Clock* clock, DesktopPaths paths, PrivilegedRunner* runner, QObject* parent)
    : QObject(parent)
    , m_onStatus(std::move(onStatus))
    , m_clock(clock)
    , m_paths(std::move(paths))
    , m_ownRunner(runner ? nullptr : makePlatformRunner())
    , m_helper(m_paths, clock)
    , m_installer(m_paths, clock, runner ? runner : m_ownRunner.get())
{
}

// A destructor cannot await, so it blocks for up to two grace periods, one after terminate and one
// after kill. The signals are disconnected first, otherwise the exit would call back into an
// object that is being destroyed.
DesktopCoreManager::~DesktopCoreManager()
{
    m_stopping = true;
    m_statusTimer.reset();
    if (m_process) {
        m_process->disconnect(this);
        m_process->terminate();
        if (!m_process->waitForFinished(int(kTerminateGrace.count()))) {
            m_process->kill();
            m_process->waitForFinished(int(kTerminateGrace.count()));
        }
        forgetProcessRecord(m_paths.coreRecord, m_corePid);
    }
    if (!m_sessionDir.isEmpty())
        QDir(m_sessionDir).removeRecursively();
}

void DesktopCoreManager::publish(const QString& status, const std::optional<QString>& error)
{
    QVariantMap map;
    map.insert(QStringLiteral("status"), status);
    map.insert(QStringLiteral("server"), m_serverId);
    map.insert(QStringLiteral("check"), m_check);
    // The start time goes out with "running" only; every other status carries 0, even while
    // m_sinceMs still holds a value.
    map.insert(QStringLiteral("since"), status == QStringLiteral("running") ? m_sinceMs : qint64(0));
    map.insert(QStringLiteral("error"), error ? QVariant(*error) : QVariant());
    if (m_onStatus)
        m_onStatus(map);
}

// Called after an await inside a start, once the object is known to exist. If the first start
// holds 1 and a second has raised the counter to 2, the first throws here and ends without
// publishing anything.
void DesktopCoreManager::ensureCurrent(quint64 generation) const
{
    if (generation != m_generation)
        throw Superseded {};
}

QCoro::Task<> DesktopCoreManager::start(QString check, QString config, QString serverId, bool tun)
{
    QPointer self(this);
    const quint64 generation = ++m_generation;
    m_serverId = serverId;
    m_check = check;
    publish(QStringLiteral("starting"));
    m_output.clear();

    // The failure is kept as text because co_await is not allowed inside a catch handler, and the
    // clean-up below has to await.
    std::optional<QString> failure;
    try {
        // Silent, so that a restart shows "starting" and then "running" without "stopping" and
        // "stopped" in between.
        co_await stopSession(false);
        if (!self)
            co_return;
        ensureCurrent(generation);
        // A core that an ended copy left would hold the ports.
        co_await stopLeftoverProcess(m_paths.coreRecord, m_clock);
        if (!self)
            co_return;
        ensureCurrent(generation);
        m_serverId = serverId;
        m_check = check;

        const QString tempRoot = m_paths.tempDir.isEmpty() ? QDir::tempPath() : m_paths.tempDir;
        QTemporaryDir dir(tempRoot + QStringLiteral("/vorn_session_XXXXXX"));
        if (!dir.isValid())
            throw std::runtime_error(("Не удалось создать временную папку: " + dir.errorString()).toStdString());
        // The folder must outlive this local object, since the core works in it. From here on
        // m_sessionDir is what stopSession() and the destructor use to remove it.
        dir.setAutoRemove(false);
        // It will hold the location's credentials and the API secret.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_sessionDir = dir.path();

        // Has to come after the old session and any leftover core are gone, or their own listeners
        // would be taken for another program.
        checkLocalPortsFree();

        co_await m_installer.ensureHelper();
        if (!self)
            co_return;
        ensureCurrent(generation);

        const QString prepared = prepareConfig(config, tun ? m_paths.geoDir : m_paths.resourcesDir);
        if (tun) {
            co_await startTun(prepared, generation);
        } else {
            co_await startProxyCore(prepared, generation);
            if (!self)
                co_return;
            ensureCurrent(generation);
            // Set only once the core accepts connections; earlier, the system's traffic would be
            // sent to a closed port.
            const bool proxySet = co_await m_helper.setSystemProxy();
            if (!self)
                co_return;
            // m_systemProxySet is still false here, so the stopSession() of whoever overtook this
            // start could not know about the proxy. It has to be cleared from here, unless a newer
            // session is up and uses it.
            if (generation != m_generation) {
                // Overtaken meanwhile: do not leave the system pointing at a core that is gone.
                if (proxySet && !isUp())
                    fireAndForget(m_helper.clearSystemProxy(), kVpnTag, QStringLiteral("clear proxy"));
                co_return;
            }
            m_systemProxySet = proxySet;
        }
        if (!self)
            co_return;
        ensureCurrent(generation);
        m_sinceMs = m_clock->nowMs();
        publish(QStringLiteral("running"));
        co_return;
    } catch (const Superseded&) {
        co_return;
    } catch (const HelperError& e) {
        failure = e.message();
    } catch (const CoreStateError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || generation != m_generation)
        co_return;
    AppLog::error(kVpnTag, QStringLiteral("macOS start failed"), *failure);
    // An error during clean-up is dropped so that the original failure is the one published.
    try {
        co_await stopSession(false);
    } catch (...) {
    }
    if (!self || generation != m_generation)
        co_return;
    publish(QStringLiteral("error"), *failure);
}

QCoro::Task<> DesktopCoreManager::stop(QString reason)
{
    AppLog::info(kVpnTag, QStringLiteral("stop requested from ") + reason);
    // Raised before the await, so a start that is suspended right now sees on resuming that it was
    // overtaken.
    ++m_generation;
    co_await stopSession(true);
}

// Trying to listen is the test itself. Each probe is closed at once, because the core must be able
// to bind the same port afterwards.
void DesktopCoreManager::checkLocalPortsFree() const
{
    const std::pair<QString, quint16> ports[]
        = { { QStringLiteral("SOCKS"), m_paths.socksPort }, { QStringLiteral("HTTP"), m_paths.httpPort } };
    for (const auto& [name, port] : ports) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port))
            throw CoreStateError(QStringLiteral("Порт %1 %2 на этом Mac занят другой программой. "
                                                "Закройте её и подключитесь снова.")
                                     .arg(name)
                                     .arg(port));
        probe.close();
    }
}

// Fills in the files folder and appends one object with the API address and secret, so [a, b]
// becomes [a, b, api]. The same port and secret go back through api for later traffic requests.
// Text that is not JSON, or not an array, throws.
QString prepareCoreConfig(const QString& config, const QString& filesDir, CoreApiEntry& api)
{
    json doc = json::parse(config.toStdString());
    if (!doc.is_array())
        throw std::runtime_error("Конфигурация ядра не является списком JSON.");
    // In the decoded strings, so a path with a quote or a backslash stays one value.
    replacePlaceholder(doc, filesDir.toStdString());

    api = { findFreeLocalPort(), DesktopCoreManager::randomApiSecret() };
    json entry;
    entry["clash_api_address"] = "127.0.0.1:" + std::to_string(api.port);
    entry["secret"] = api.secret.toStdString();
    doc.push_back(std::move(entry));
    return QString::fromStdString(doc.dump());
}

QString DesktopCoreManager::prepareConfig(const QString& config, const QString& filesDir)
{
    CoreApiEntry api;
    const QString prepared = prepareCoreConfig(config, filesDir, api);
    // Stored only after the preparation succeeded, so trafficTotals() never sees an entry from a
    // configuration that was refused.
    m_coreApi = api;
    return prepared;
}

QString DesktopCoreManager::randomApiSecret()
{
    // Letters and digits only, so the secret needs no escaping in the JSON configuration or in the
    // Authorization header.
    static const QLatin1String alphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString secret;
    secret.reserve(kApiSecretLength);
    for (int i = 0; i < kApiSecretLength; ++i)
        secret += alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())));
    return secret;
}

QCoro::Task<> DesktopCoreManager::startTun(QString config, quint64 generation)
{
    QPointer self(this);
    // A local copy stays valid for the awaited call even if the manager is destroyed meanwhile.
    const HelperClient helper = m_helper;
    std::optional<QString> refused;
    try {
        co_await helper.tunUp(config, QCoreApplication::applicationPid());
    } catch (const HelperError& e) {
        // Describing the failure reads members, so without the object an empty text stands in; the
        // check below then returns before it could be thrown.
        refused = self ? describeTunFailure(e) : QString();
    }
    if (!self)
        co_return;
    if (refused)
        throw HelperError(*refused);
    // The tunnel came up for a start that is no longer current. m_tunUp was not yet set for it, so
    // the overtaking call had nothing to take down. If the flag is set now, it belongs to a newer
    // session and the tunnel must stay.
    if (generation != m_generation) {
        if (!m_tunUp)
            fireAndForget(helper.tunDown(), kVpnTag, QStringLiteral("tunnel down"));
        throw Superseded {};
    }
    m_tunUp = true;
    m_statusTimer = m_clock->createTimer();
    connect(m_statusTimer.get(), &ClockTimer::timeout, this, &DesktopCoreManager::pollTunStatus);
    m_statusTimer->start(kStatusPollInterval);
    AppLog::info(kVpnTag, QStringLiteral("core: vorn-core (macOS TUN)"));
}

void DesktopCoreManager::pollTunStatus()
{
    if (m_stopping || !m_tunUp)
        return;
    // The answer may arrive much later. With the generation remembered, a "stopped" that belongs
    // to an old session cannot tear down a new one.
    const quint64 generation = m_generation;
    QPointer self(this);
    pollStatusOnce(self, m_helper, [self, generation] {
        if (self && generation == self->m_generation && self->m_tunUp && !self->m_stopping)
            self->tearDown(QStringLiteral("ядро vorn с TUN остановилось"));
    });
}

// Uses the error's own detail, or the helper's core log when there is none, and picks the message
// by the first phrase that matches regardless of case. "bind: Address already in use" gives the
// busy-port text. The tail of the log follows whichever message was chosen.
QString DesktopCoreManager::describeTunFailure(const HelperError& error) const
{
    QString log = error.detail();
    if (log.isEmpty())
        log = readHelperCoreLog(m_paths);
    const QString lower = log.toLower();
    QString text;
    if (lower.contains(QStringLiteral("no default route")) || lower.contains(QStringLiteral("offline")))
        text = QStringLiteral("Нет сети: у Mac нет маршрута по умолчанию.");
    else if (lower.contains(QStringLiteral("address already in use")))
        text = QStringLiteral("Порт занят другой программой.");
    else if (lower.contains(QStringLiteral("operation not permitted")))
        text = QStringLiteral("macOS не дала создать utun.");
    else
        text = QStringLiteral("Режим VPN не включился: ") + error.message() + QLatin1Char('.');
    if (!log.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + outputTail(log);
    return text;
}

QCoro::Task<> DesktopCoreManager::startProxyCore(QString config, quint64 generation)
{
    QPointer self(this);
    // The inner block closes the file before the process that reads it is started.
    const QString configPath = m_sessionDir + QStringLiteral("/vorn-core.json");
    {
        QFile file(configPath);
        // Owner only: it holds the location's credentials and the API secret.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(config.toUtf8()) < 0 || !file.flush())
            throw std::runtime_error(("Не удалось записать " + configPath + ": " + file.errorString()).toStdString());
    }

    auto* process = new QProcess(this);
    process->setProgram(m_paths.resourceCorePath());
    process->setArguments({ QStringLiteral("__run-core-file"), configPath });
    process->setWorkingDirectory(m_sessionDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUST_LOG"), QStringLiteral("info"));
    process->setProcessEnvironment(environment);
    useOwnProcessGroup(*process);
    captureOutput(process);
    m_process = process;
    process->start();
    m_corePid = process->processId();
    // The process id is 0 if the start already failed, and then there is nothing to record.
    // Otherwise the record lets a later start find this core if the application ends without
    // stopping it.
    if (m_corePid > 0)
        writeProcessRecord(
            m_paths.coreRecord, { m_corePid, QFileInfo(process->program()).canonicalFilePath(), configPath });

    co_await waitForProxyPort(process);
    if (!self)
        co_return;
    ensureCurrent(generation);
    if (m_process != process)
        throw Superseded {};

    // Connected only after the port has opened. An exit before that is reported by
    // waitForProxyPort() as a failed start, so it does not also cause a tear-down.
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (m_stopping || m_process != process)
            return;
        // The exit code is meaningful only after a normal exit, so a crash is shown as -1.
        const int code = status == QProcess::CrashExit ? -1 : exitCode;
        tearDown(QStringLiteral("ядро vorn остановилось (код %1)").arg(code));
    });
    AppLog::info(kVpnTag, QStringLiteral("core: vorn-core (macOS proxy)"));
}

QCoro::Task<> DesktopCoreManager::waitForProxyPort(QProcess* process)
{
    QPointer self(this);
    QPointer<QProcess> watched(process);
    // Shared with the slots, which belong to the process and can run after this coroutine's frame
    // is gone.
    auto exited = std::make_shared<bool>(false);
    const auto markExited = [exited] { *exited = true; };
    connect(process, &QProcess::finished, process, markExited);
    connect(process, &QProcess::errorOccurred, process, [exited](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            *exited = true;
    });
    // Covers a process that ended before the slots above were connected, whose signal would
    // otherwise be missed.
    if (process->state() == QProcess::NotRunning)
        *exited = true;

    Millis waited { 0 };
    while (waited < kPortWaitBudget) {
        if (*exited || !watched)
            throw CoreStateError(QStringLiteral("Ядро vorn остановилось при запуске.\n") + outputTail(m_output));
        const std::unique_ptr<QTcpSocket, LaterDeleter> socket(new QTcpSocket);
        // The probe must reach the core's port directly, not through a proxy configured for the
        // application.
        socket->setProxy(QNetworkProxy::NoProxy);
        auto waiter = makeFirstOf(m_clock, kPortAttemptLimit);
        waiter->on(socket.get(), &QTcpSocket::connected, 1);
        waiter->on(socket.get(), &QTcpSocket::errorOccurred, 2);
        socket->connectToHost(QHostAddress::LocalHost, m_paths.socksPort);
        const int outcome = co_await waiter->wait();
        if (!self)
            co_return;
        socket->disconnect();
        if (outcome == 1) {
            socket->abort();
            co_return;
        }
        socket->abort();
        co_await m_clock->sleep(kPortRetryDelay);
        if (!self)
            co_return;
        // Only the pauses count towards the budget; the time spent in connection attempts, each
        // with its own limit, comes on top.
        waited += kPortRetryDelay;
    }
    throw CoreStateError(
        QStringLiteral("Ядро vorn не открыло порт %1.\n").arg(m_paths.socksPort) + outputTail(m_output));
}

void DesktopCoreManager::captureOutput(QProcess* process)
{
    // Fresh decoders and buffers, so half a character or an unfinished line from the previous core
    // does not run into this one's output.
    m_stdoutDecoder = QStringDecoder(QStringDecoder::Utf8);
    m_stderrDecoder = QStringDecoder(QStringDecoder::Utf8);
    m_stdoutPartial.clear();
    m_stderrPartial.clear();
    connect(process, &QProcess::readyReadStandardOutput, this,
        [this, process] { appendOutput(QProcess::StandardOutput, process->readAllStandardOutput(), false); });
    connect(process, &QProcess::readyReadStandardError, this,
        [this, process] { appendOutput(QProcess::StandardError, process->readAllStandardError(), false); });
    // The last bytes may arrive without a newline, so the end of the process reads what is left
    // and flushes the partial line.
    connect(process, &QProcess::finished, this, [this, process] {
        appendOutput(QProcess::StandardOutput, process->readAllStandardOutput(), true);
        appendOutput(QProcess::StandardError, process->readAllStandardError(), true);
    });
}

// Splits the stream into lines however the reads fall: "ab\ncd" yields "ab" and keeps "cd", and a
// following "e\r\n" completes it to "cde". The decoder keeps state too, so a UTF-8 character cut
// between two reads is still decoded whole.
void DesktopCoreManager::appendOutput(QProcess::ProcessChannel channel, const QByteArray& bytes, bool flush)
{
    const bool isOut = channel == QProcess::StandardOutput;
    QStringDecoder& decoder = isOut ? m_stdoutDecoder : m_stderrDecoder;
    QString& partial = isOut ? m_stdoutPartial : m_stderrPartial;
    partial += decoder.decode(bytes);
    qsizetype end;
    while ((end = partial.indexOf(QLatin1Char('\n'))) >= 0) {
        QString line = partial.left(end);
        partial.remove(0, end + 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        appendLine(line);
    }
    if (flush && !partial.isEmpty()) {
        appendLine(partial);
        partial.clear();
    }
}

void DesktopCoreManager::appendLine(const QString& line)
{
    m_output += line;
    m_output += QLatin1Char('\n');
    // Bounds memory by cutting back to the newest lines. The newline is added again because
    // outputTail() leaves it off, and the next line would otherwise join the last one.
    if (m_output.size() > kOutputLimit)
        m_output = outputTail(m_output, kOutputKeptLines) + QLatin1Char('\n');
}

void DesktopCoreManager::tearDown(const QString& reason)
{
    AppLog::error(kVpnTag, reason + QStringLiteral("; tearing the session down"));
    // Overtakes any start still under way. The new number also keeps the error below from being
    // published over a session that begins during the clean-up.
    const quint64 generation = ++m_generation;
    QPointer self(this);
    // The lambda captures nothing on purpose: its closure is gone after this statement while the
    // coroutine may still be suspended. Parameters are copied into the coroutine's frame and live
    // on with it.
    [](QPointer<DesktopCoreManager> self, QString reason, quint64 generation) -> Detached {
        try {
            co_await self->stopSession(false);
        } catch (...) {
        }
        if (self && generation == self->m_generation)
            self->publish(QStringLiteral("error"), reason + QStringLiteral(". Отключено."));
    }(self, reason, generation);
}

QCoro::Task<> DesktopCoreManager::stopSession(bool publishChanges)
{
    QPointer self(this);
    // Keeps the exit handler and the status poll from treating the intended end of the core as a
    // failure.
    m_stopping = true;
    if (publishChanges)
        publish(QStringLiteral("stopping"));
    m_statusTimer.reset();
    const HelperClient helper = m_helper;
    try {
        // The system's network settings come back before the core goes away.
        if (std::exchange(m_systemProxySet, false)) {
            co_await helper.clearSystemProxy();
            if (!self)
                co_return;
        }
        // The flag is cleared before the await, as with the proxy above, so an overlapping call
        // does not undo the same step twice.
        if (std::exchange(m_tunUp, false)) {
            co_await helper.tunDown();
            if (!self)
                co_return;
        }
        if (QProcess* process = m_process.data()) {
            // Detached first, so the exit handler no longer recognises the process as the current
            // one, and a new start can set its own.
            m_process = nullptr;
            co_await terminateProcess(process);
            if (!self)
                co_return;
            forgetProcessRecord(m_paths.coreRecord, std::exchange(m_corePid, 0));
        }
        m_coreApi.reset();
        // Removed only after the process has ended, since the folder holds its configuration and
        // is its working directory.
        if (const QString dir = std::exchange(m_sessionDir, QString()); !dir.isEmpty())
            QDir(dir).removeRecursively();
        if (publishChanges) {
            m_sinceMs = 0;
            publish(QStringLiteral("stopped"));
        }
    } catch (...) {
        // Reset before rethrowing; left set, it would mute the exit and polling callbacks of the
        // next session.
        if (self)
            m_stopping = false;
        throw;
    }
    m_stopping = false;
}

QCoro::Task<> DesktopCoreManager::terminateProcess(QProcess* process)
{
    QPointer<QProcess> watched(process);
    if (process->state() != QProcess::NotRunning) {
        // The waiter listens before terminate() is called, so a quick exit is not missed. If the
        // grace period passes without one, the process is killed and given a second period.
        auto waiter = makeFirstOf(m_clock, kTerminateGrace);
        waiter->on(process, &QProcess::finished, 1);
        process->terminate();
        const int outcome = co_await waiter->wait();
        if (watched && outcome == 0 && watched->state() != QProcess::NotRunning) {
            auto killed = makeFirstOf(m_clock, kTerminateGrace);
            killed->on(process, &QProcess::finished, 1);
            watched->kill();
            co_await killed->wait();
        }
    }
    if (watched)
        watched->deleteLater();
}

QCoro::Task<std::optional<std::pair<qint64, qint64>>> DesktopCoreManager::trafficTotals()
{
    if (!m_coreApi)
        co_return std::nullopt;
    // The entry is passed by value, so the reading can finish even if stopSession() resets
    // m_coreApi meanwhile.
    co_return co_await readCoreTraffic(m_clock, *m_coreApi);
}

QCoro::Task<std::optional<std::pair<qint64, qint64>>> readCoreTraffic(Clock* clock, CoreApiEntry api)
{
    const quint16 port = api.port;
    const QString secret = api.secret;

    // A fresh client for every reading, gone when it ends.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> client(new QNetworkAccessManager);
    // The system proxy may point at the core itself, so the request goes straight to the local
    // port.
    client->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/connections").arg(port)));
    request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    request.setTransferTimeout(int(kTrafficTransferLimit.count()));
    // A redirect is not followed, so the bearer secret stays with this address; the answer then
    // fails the test for status 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = client->get(request);
    // The transfer limit applies to a stalled transfer. This second limit also ends an answer that
    // keeps trickling in.
    auto waiter = makeFirstOf(clock, kTrafficOverallLimit);
    waiter->on(reply, &QNetworkReply::finished, 1);
    const int outcome = co_await waiter->wait();
    if (outcome != 1) {
        reply->abort();
        co_return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    try {
        const std::optional<json> totals = parseOutsideJson(body.toStdString());
        if (!totals || !totals->is_object())
            co_return std::nullopt;
        // Download comes first, then upload. A body of {"downloadTotal": 1500} gives (1500, 0).
        co_return std::make_pair(jsonCount(*totals, "downloadTotal"), jsonCount(*totals, "uploadTotal"));
    } catch (const json::exception&) {
        co_return std::nullopt;
    }
}

QString DesktopCoreManager::coreLogText() const
{
    QString buffer = m_output + QLatin1Char('\n');
    // The helper's log joins in for a TUN session, or when there is no output of its own to show.
    // It is appended last, so when the line limit cuts, the helper's lines are the ones kept.
    if (m_tunUp || m_output.isEmpty()) {
        const QString helperLog = readHelperCoreLog(m_paths);
        if (!helperLog.isEmpty())
            buffer += helperLog + QLatin1Char('\n');
    }
    return outputTail(buffer, kCoreLogLines);
}

} // namespace vorn
