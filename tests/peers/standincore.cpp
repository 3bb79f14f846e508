#include "peers/standincore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>

namespace vorn::test {

namespace {

// Asks first and forces later: up to 5 seconds after terminate, then kill and up to 3 more. A
// process that is not running is left alone.
void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

QString coreExecutablePath()
{
    // The path is relative to the test binary's folder, so a build tree that was moved still finds
    // its own core; the folder fixed at compile time is the fallback.
    const QString beside
        = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/vorn"));
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(VORN_RESOURCES_DIR_DEFAULT) + QStringLiteral("/vorn");
}

StandinCore::~StandinCore()
{
    if (m_process)
        endProcess(*m_process);
}

bool StandinCore::start(const QByteArray& configText, int limitMs)
{
    QFile file(configPath());
    // A short write counts as a failure, so the core is never started on a truncated
    // configuration.
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(configText) != configText.size())
        return false;
    // Closing flushes the text to disk before the child opens the file.
    file.close();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_dir.path());
    m_process->start(coreExecutablePath(), { QStringLiteral("__run-core-file"), configPath() });
    if (!m_process->waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Each round waits at most 100 ms, so the time limit and an early exit are both noticed. The
    // search covers all output gathered so far, which finds the marker even when it arrives split
    // over two reads. On a timeout the process keeps running until stop() or the destructor.
    while (clock.elapsed() < limitMs) {
        m_process->waitForReadyRead(100);
        m_output += m_process->readAll();
        if (m_output.contains("core started"))
            return true;
        if (m_process->state() == QProcess::NotRunning) {
            // Picks up what the core printed between the last read and its end, often the reason
            // for the failure.
            m_output += m_process->readAll();
            return false;
        }
    }
    return false;
}

// -1 stands for no process, a forced kill or an abnormal exit; other values are the core's own
// exit code.
int StandinCore::stop()
{
    if (!m_process)
        return -1;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
        return -1;
    }
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString StandinCore::output()
{
    if (m_process)
        m_output += m_process->readAll();
    return QString::fromUtf8(m_output);
}

StandinHelper::~StandinHelper()
{
    stop();
}

bool StandinHelper::start(uint uid)
{
    if (!m_dir.isValid())
        return false;
    QDir().mkpath(geoDir());
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(coreExecutablePath(),
        { QStringLiteral("__helper"), QStringLiteral("--uid"), QString::number(uid), QStringLiteral("--socket"),
            socketPath(), QStringLiteral("--core-log"), coreLogPath(), QStringLiteral("--geo-dir"), geoDir() });
    if (!m_process->waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // The socket file alone would not prove that anyone listens, so readiness is tested with a
    // real connection. The probe is dropped without sending a byte, which the helper sees as a
    // client that leaves at once.
    while (clock.elapsed() < 10000) {
        if (m_process->state() == QProcess::NotRunning)
            return false;
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(300)) {
            probe.abort();
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

void StandinHelper::stop()
{
    // The process object is kept after it ends, so stop() can be called again and output() still
    // works.
    if (m_process) {
        endProcess(*m_process);
        m_output += m_process->readAll();
    }
}

QString StandinHelper::output()
{
    if (m_process)
        m_output += m_process->readAll();
    return QString::fromUtf8(m_output);
}

// Uses a new connection for each call and returns the first line without its newline; bytes after
// it are dropped. The time limit starts once connected, so connecting can add up to 3 seconds.
std::optional<QByteArray> StandinHelper::exchange(const QByteArray& bytes, int limitMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(3000))
        return std::nullopt;
    socket.write(bytes);
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (clock.elapsed() < limitMs) {
        socket.waitForBytesWritten(10);
        // The helper works on the same machine: let the event loop run so
        // that in-process peers keep answering meanwhile.
        QTest::qWait(10);
        answer += socket.readAll();
        if (answer.contains('\n'))
            return answer.left(answer.indexOf('\n'));
        // The helper may answer and close between the read above and this check, so the socket is
        // read once more before giving up.
        if (socket.state() != QLocalSocket::ConnectedState) {
            answer += socket.readAll();
            return answer.contains('\n') ? std::optional(answer.left(answer.indexOf('\n'))) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<nlohmann::ordered_json> StandinHelper::request(const nlohmann::ordered_json& request, int limitMs)
{
    // dump() without indentation writes one line and escapes newlines inside strings, so the added
    // newline is the only one and ends the request.
    const auto line = exchange(QByteArray::fromStdString(request.dump()) + '\n', limitMs);
    if (!line)
        return std::nullopt;
    // Parsing runs with exceptions off: an answer that is not JSON comes back as discarded and
    // becomes an empty result.
    auto answer = nlohmann::ordered_json::parse(line->constData(), line->constData() + line->size(), nullptr, false);
    if (answer.is_discarded())
        return std::nullopt;
    return answer;
}

} // namespace vorn::test
