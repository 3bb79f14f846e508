/*
 * Runs one core process at a time out of a temporary folder and tells whether its check port
 * opened. start() clears the previous run, writes the prepared configuration, launches the program
 * and polls the port; stop() undoes this and also serves the destructor and a wait that ran out.
 * Both coroutines here can resume after the object is gone, so they test a QPointer after each
 * wait.
 */
#include "core/phonecorerun.h"

#include "base/detached.h"
#include "base/runfolder.h"
#include "platform/childprocess.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace vorn {

namespace {

constexpr int kOutputLimit = 65536;

bool portOpen(quint16 port)
{
    QTcpSocket socket;
    // An application-wide proxy would otherwise take the connection, and the probe would not test
    // the local port itself.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Loopback answers at once; a short wait keeps the loop responsive.
    const bool open = socket.waitForConnected(100);
    socket.abort();
    return open;
}

} // namespace

PhoneCoreRun::PhoneCoreRun(Clock* clock, QString resourcesDir, QString recordFile, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_resourcesDir(std::move(resourcesDir))
    , m_recordFile(std::move(recordFile))
{
}

PhoneCoreRun::~PhoneCoreRun()
{
    stop();
}

QCoro::Task<std::optional<QString>> PhoneCoreRun::start(QString config, quint16 checkPort)
{
    stop();
    QPointer self(this);
    // A core that an ended copy left behind goes first.
    co_await stopLeftoverProcess(m_recordFile, m_clock);
    if (!self)
        co_return QStringLiteral("остановлено");
    // The stop() above left this set; while it is set, the finished handler stays silent.
    m_stopping = false;
    m_output.clear();
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorn-phone-XXXXXX"));
    QString prepared;
    try {
        CoreApiEntry api;
        prepared = prepareCoreConfig(config, m_resourcesDir, api);
        m_api = api;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    const QString path = m_dir->filePath(QStringLiteral("vorn-core.json"));
    QFile file(path);
    // Owner only: it holds the location's credentials and the API secret.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(prepared.toUtf8()) < 0 || !file.flush())
        co_return QStringLiteral("Не удалось записать конфигурацию ядра: ") + file.errorString();
    file.close();

    auto* process = new QProcess(this);
    process->setProgram(QDir(m_resourcesDir).filePath(QStringLiteral("vorn")));
    process->setArguments({ QStringLiteral("__run-core-file"), path });
    process->setWorkingDirectory(m_dir->path());
    process->setProcessChannelMode(QProcess::MergedChannels);
    useOwnProcessGroup(*process);
    connect(process, &QProcess::readyRead, this, [this, process] {
        m_output += QString::fromUtf8(process->readAll());
        if (m_output.size() > kOutputLimit)
            m_output = m_output.right(kOutputLimit);
    });
    // Reports only the current process, and not while a stop is under way. A core that ends during
    // the port wait emits this too, besides the reason start() returns.
    connect(process, &QProcess::finished, this, [this, process] {
        if (m_process == process && !m_stopping)
            Q_EMIT exited(QStringLiteral("ядро vorn остановилось\n") + outputTail(m_output));
    });
    m_process = process;
    process->start();
    // The id is 0 when the launch failed, and then nothing is recorded. The record is what a later
    // start() uses to end a core left behind.
    m_pid = process->processId();
    if (m_pid > 0)
        writeProcessRecord(m_recordFile, { m_pid, QFileInfo(process->program()).canonicalFilePath(), path });

    // Only the sleeps count towards the budget: 15 s in steps of 200 ms make 75 attempts, and the
    // time of the probes comes on top.
    for (Millis waited { 0 }; waited < kPortWaitBudget; waited += kPortRetryDelay) {
        // The pointer tests come first: after a stop() or a newer start() the process may be
        // deleted, and its state must not be read.
        if (!m_process || m_process != process || process->state() == QProcess::NotRunning)
            co_return QStringLiteral("Ядро vorn остановилось при запуске.\n") + outputTail(m_output);
        if (portOpen(checkPort))
            co_return std::nullopt;
        co_await m_clock->sleep(kPortRetryDelay);
        if (!self)
            co_return QStringLiteral("остановлено");
    }
    stop();
    co_return QStringLiteral("Ядро vorn не открыло порт %1.").arg(checkPort);
}

void PhoneCoreRun::stop()
{
    m_stopping = true;
    m_api.reset();
    m_totals.reset();
    // Detached before it is terminated, so this end is not reported as an exit. The waits block
    // the caller, up to 3 s and then 1 s more after a kill.
    if (QProcess* process = m_process) {
        m_process = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(int(kTerminateGrace.count()))) {
                process->kill();
                process->waitForFinished(1000);
            }
        }
        process->deleteLater();
    }
    forgetProcessRecord(m_recordFile, std::exchange(m_pid, 0));
    // Removes the folder with the configuration, after the process that works in it has been dealt
    // with.
    m_dir.reset();
}

// Returns the previous reading at once and refreshes in the background, so the first call of a run
// gives none.
std::optional<std::pair<qint64, qint64>> PhoneCoreRun::trafficTotals()
{
    if (m_api)
        fireAndForget(refreshTotals(), QStringLiteral("VPN"), QStringLiteral("stand-in traffic"));
    return m_totals;
}

QCoro::Task<> PhoneCoreRun::refreshTotals()
{
    QPointer self(this);
    const CoreApiEntry api = *m_api;
    const auto totals = co_await readCoreTraffic(m_clock, api);
    // Each run has its own secret, so a late answer from an earlier run is dropped. A failed
    // reading keeps the old totals.
    if (!self || !m_api || m_api->secret != api.secret || !totals)
        co_return;
    m_totals = totals;
}

} // namespace vorn
