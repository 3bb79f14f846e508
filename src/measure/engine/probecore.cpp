/*
 * Runs short-lived cores for measurements: on Android by asking the host over a method channel,
 * elsewhere as a child process with its own temporary directory and configuration file. Each
 * process is kept with its directory under a handle, which start gives out and stop takes back to
 * end the process and delete the directory. A caller starts a core, waits for its port, measures
 * and then stops it. The answers given to a FakeHost lead the same channel calls back to the
 * process code.
 */
#include "measure/engine/probecore.h"

#include "base/desktoppaths.h"
#include "base/detached.h"
#include "base/helperclient.h"
#include "platform/channels.h"
#include "platform/fakehost.h"
#include "platform/platformflags.h"
#include "store/applog.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariantMap>

#include <sys/stat.h>

namespace vorn {

namespace {

const QString kPingTag = QStringLiteral("Ping");
const QString kVpnChannel = QStringLiteral("vorn/vpn");
const QString kPlaceholder = QStringLiteral("__VORN_FILES_DIR__");
const QString kStartInstance = QStringLiteral("startInstance");
const QString kStopInstance = QStringLiteral("stopInstance");
const QString kConfigKey = QStringLiteral("config");
const QString kHandleKey = QStringLiteral("handle");

// Stays inside launchProcess and its helper: the catch there turns it into a log line and handle
// 0.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The configuration holds the location's secrets: only the user may enter
// the folder or read the file.
QString writePrivateConfig(const QString& directory, const QString& text)
{
    // The folder is closed before the file exists, so the file is out of other users' reach even
    // in the moment between its creation and setPermissions.
    if (::chmod(QFile::encodeName(directory).constData(), 0700) != 0)
        throw StartError("cannot protect the probe directory");
    const QString path = QDir(directory).filePath(QStringLiteral("probe.json"));
    QFile file(path);
    // NewOnly makes the open fail if the name is already taken, instead of writing into a file
    // that somebody else made.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly))
        throw StartError(("cannot write probe.json: " + file.errorString()).toStdString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    // QFile buffers its writes, so a full disk may show only at the flush; a cut-off configuration
    // must count as a failed start.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw StartError(("cannot write probe.json: " + file.errorString()).toStdString());
    return path;
}

// Asks the process to end and kills it if it is still running after the grace time. Each of the
// two waits lasts at most the grace, so with 3 s the whole takes up to about 6 s. The process may
// be destroyed during a wait, hence the watched pointer.
QCoro::Task<> terminate(QProcess* process, Clock* clock, Millis grace)
{
    QPointer<QProcess> watched(process);
    if (process->state() != QProcess::NotRunning) {
        // The waiter listens before terminate() is called, so that a quick finish is not missed.
        auto waiter = makeFirstOf(clock, grace);
        waiter->on(process, &QProcess::finished, 1);
        process->terminate();
        const int outcome = co_await waiter->wait();
        if (watched && outcome == 0 && watched->state() != QProcess::NotRunning) {
            auto killed = makeFirstOf(clock, grace);
            killed->on(process, &QProcess::finished, 1);
            watched->kill();
            co_await killed->wait();
        }
    }
    if (watched)
        watched->deleteLater();
}

} // namespace

ProbeCore::ProbeCore(Clock* clock, PlatformHost* host, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_host(host)
{
}

ProbeCore::~ProbeCore()
{
    // The process ends with the application: no core is left behind.
    for (const Entry& entry : std::as_const(m_processes)) {
        if (entry.process) {
            // A destructor cannot await, so this blocks, for up to one second per process. The
            // directory is removed after that, when the core no longer uses it.
            entry.process->kill();
            entry.process->waitForFinished(1000);
        }
        QDir(entry.directory).removeRecursively();
    }
}

void ProbeCore::setHost(PlatformHost* host)
{
    m_host = host;
}

PlatformHost* ProbeCore::host() const
{
    return m_host.data();
}

QCoro::Task<int> ProbeCore::start(QString config)
{
    if (!PlatformFlags::isAndroid())
        co_return co_await startProcess(std::move(config));
    if (!m_host)
        co_return -2;
    QVariantMap arguments;
    arguments.insert(kConfigKey, config);
    const QVariant answer = co_await m_host->methodChannel(kVpnChannel)->invokeMethod(kStartInstance, arguments);
    // A missing or null answer becomes -2 and one that is no number converts to 0; both are below
    // 1 and so count as a failed start.
    co_return answer.isValid() && !answer.isNull() ? answer.toInt() : -2;
}

QCoro::Task<> ProbeCore::stop(int handle)
{
    if (!PlatformFlags::isAndroid()) {
        co_await stopProcess(handle);
        co_return;
    }
    if (!m_host)
        co_return;
    try {
        QVariantMap arguments;
        arguments.insert(kHandleKey, handle);
        co_await m_host->methodChannel(kVpnChannel)->invokeMethod(kStopInstance, arguments);
    } catch (const std::exception&) {
        // The answer is ignored, a failed one too.
    }
}

QCoro::Task<int> ProbeCore::startProcess(QString config)
{
    co_return launchProcess(config);
}

// Makes the directory, writes the configuration, starts the core and records it, all without
// awaiting, because the FakeHost answer has to return the handle at once. It can therefore block
// the calling thread, for up to 5 s in waitForStarted. Failures along the way end in the one catch
// block.
int ProbeCore::launchProcess(const QString& config)
{
    QString directory;
    try {
        const QString base = m_options.tempDir.isEmpty() ? QDir::tempPath() : m_options.tempDir;
        QTemporaryDir made(QDir(base).filePath(QStringLiteral("vorn_probe_XXXXXX")));
        if (!made.isValid())
            throw StartError(("cannot create a temporary directory: " + made.errorString()).toStdString());
        // From here on the directory outlives this object: the catch block below, stopProcess or
        // the destructor has to remove it.
        made.setAutoRemove(false);
        directory = made.path();
        const QString resources = m_options.resourcesDir.isEmpty() ? bundleResourcesDir() : m_options.resourcesDir;
        const QString path = writePrivateConfig(directory, QString(config).replace(kPlaceholder, resources));

        auto* process = new QProcess(this);
        process->setWorkingDirectory(directory);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        // Drained and dropped: a full pipe would stall the core.
        connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
        connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
        // nice lowers the core's priority and then replaces itself with the core, so a later
        // terminate() or kill() reaches the core. A successful start proves only that nice ran: a
        // core that cannot be executed shows up later, when waitForPort runs out.
        process->start(m_options.nicePath,
            { QStringLiteral("-n"), QStringLiteral("15"), QDir(resources).filePath(QStringLiteral("vorn")),
                QStringLiteral("__run-core-file"), path });
        if (!process->waitForStarted(5000)) {
            const QString error = process->errorString();
            delete process;
            throw StartError(error.toStdString());
        }
        // Handles count up from 1 and are not given out again, so a late stop with an old handle
        // cannot hit a newer core.
        const int handle = m_nextHandle++;
        m_processes.insert(handle, { process, directory });
        return handle;
    } catch (const std::exception& error) {
        // Nothing of a failed start stays on disk: the file holds secrets.
        if (!directory.isEmpty())
            QDir(directory).removeRecursively();
        AppLog::warning(kPingTag, QStringLiteral("probe core did not start: ") + QString::fromUtf8(error.what()));
        return 0;
    }
}

QCoro::Task<> ProbeCore::stopProcess(int handle)
{
    const auto it = m_processes.find(handle);
    if (it == m_processes.end())
        co_return;
    const Entry entry = *it;
    // The entry goes before the first await, so a second stop of the same handle finds nothing and
    // returns. The copy above is needed because erasing invalidates the iterator.
    m_processes.erase(it);
    QPointer self(this);
    if (entry.process)
        co_await terminate(entry.process, m_clock, m_options.terminateGrace);
    // Works on the local copy alone, which stays valid even if this object was destroyed during
    // the wait.
    QDir(entry.directory).removeRecursively();
}

void ProbeCore::answerHostInstances(FakeHost& host)
{
    // The host may outlive this object, so both answers hold a guarded pointer and give an empty
    // value once it is gone.
    QPointer self(this);
    host.setAnswer(kVpnChannel, kStartInstance, [self](const QVariant& arguments) -> QVariant {
        if (!self)
            return {};
        const int handle = self->launchProcess(arguments.toMap().value(kConfigKey).toString());
        // A failed start is answered with an empty value instead of 0, which start() reads as -2.
        return handle > 0 ? QVariant(handle) : QVariant();
    });
    host.setAnswer(kVpnChannel, kStopInstance, [self](const QVariant& arguments) -> QVariant {
        // The answer cannot wait for the process to end, so the stop runs on as a task of its own.
        if (self)
            fireAndForget(self->stopProcess(arguments.toMap().value(kHandleKey).toInt()), kPingTag,
                QStringLiteral("probe core stop"));
        return {};
    });
}

QCoro::Task<bool> ProbeCore::waitForPort(int port)
{
    const qint64 deadline = m_clock->nowMs() + m_options.portWait.count();
    const Millis attempt = m_options.portAttempt;
    const Millis retry = m_options.portRetry;
    // The loop uses locals after each await, because this object may be gone by then.
    Clock* clock = m_clock;
    while (clock->nowMs() < deadline) {
        // Each attempt gets a fresh socket. With the default times a refused port is tried again
        // after 50 ms, and an attempt begun just before the 8 s deadline can stretch the wait by
        // up to about 350 ms.
        QTcpSocket socket;
        auto waiter = makeFirstOf(clock, attempt);
        waiter->on(&socket, &QTcpSocket::connected, 1);
        waiter->on(&socket, &QTcpSocket::errorOccurred, 2);
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        const int outcome = co_await waiter->wait();
        socket.abort();
        if (outcome == 1)
            co_return true;
        co_await clock->sleep(retry);
    }
    co_return false;
}

} // namespace vorn
