// The application as a process: the real vorn-app started offscreen with a
// private home, connecting at its login start through the stand-in core to
// microsocks. SIGTERM and SIGINT stop the core as a quit does; after kill -9
// the next start stops the core left behind and connects again; a second
// start hands its arguments to the running copy and ends.
#include "base/runfolder.h"
#include "base/singleinstance.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(300);
}

bool pidRuns(qint64 pid)
{
    // A zombie still has its /proc entry but no executable.
    return pid > 0 && !QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().isEmpty();
}

// Every process whose command line names the folder: what a killed copy left.
void killProcessesUnder(const QString& folder)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool isPid = false;
        const qint64 pid = it.fileName().toLongLong(&isPid);
        if (!isPid || pid == QCoreApplication::applicationPid())
            continue;
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(folder.toUtf8()))
            ::kill(pid_t(pid), SIGKILL);
    }
}

// One private home with its settings, its helper places and proxy ports,
// and the copies of the application started on it.
class AppHome {
public:
    AppHome()
        : m_home(QStringLiteral("/tmp/vh-XXXXXX"))
    {
    }
    ~AppHome()
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        killProcessesUnder(m_home.path());
    }

    QString start(quint16 proxyPort)
    {
        if (!m_home.isValid())
            return QStringLiteral("no temporary folder");
        m_socksPort = freeTcpPort();
        do
            m_httpPort = freeTcpPort();
        while (m_httpPort == m_socksPort);
        // The login start connects to the only location, in proxy mode.
        KeyValueStore store(dataDir() + QStringLiteral("/settings.json"));
        SystemClock clock;
        SettingsStore settings(&store, &clock);
        settings.setProxies(
            { QStringLiteral("socks5://%1:%2@127.0.0.1:%3").arg(kSocksUser, kSocksPassword).arg(proxyPort) });
        settings.setDesktopMode(false);
        settings.setLaunchAtStartup(true);
        settings.setAutoconnectOnLaunch(true);
        if (!store.flush())
            return QStringLiteral("the settings were not written");
        return {};
    }

    QString dataDir() const { return m_home.path() + QStringLiteral("/.local/share/vorn/vorn"); }
    QString coreRecordFile() const { return dataDir() + QStringLiteral("/run/core.json"); }
    quint16 socksPort() const { return m_socksPort; }
    // The end of the application's journal, for a failure's message.
    QString journalTail() const
    {
        QFile log(dataDir() + QStringLiteral("/app.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(3000)) : QString();
    }

    QProcess* launch(const QStringList& arguments = {}, const QString& executable = QStringLiteral("vorn-app"))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VORN_AUTOSTART"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VORN_DESKTOP_ROOT"), m_home.path() + QStringLiteral("/root"));
        environment.insert(
            QStringLiteral("VORN_PROXY_PORTS"), QStringLiteral("%1,%2").arg(m_socksPort).arg(m_httpPort));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Its own group, as a shell gives a command it starts: Ctrl+C goes to the whole group.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start(QCoreApplication::applicationDirPath() + u'/' + executable, arguments);
        process->waitForStarted(5000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // The recorded core once it runs and serves the SOCKS port, or none.
    std::optional<ProcessRecord> waitForCore(qint64 notPid = 0)
    {
        std::optional<ProcessRecord> record;
        const bool up = waitOnEvents(
            [&] {
                record = readProcessRecord(coreRecordFile());
                return record && record->pid != notPid && recordedProcessRuns(*record) && portAccepts(m_socksPort);
            },
            20000);
        return up ? record : std::nullopt;
    }

private:
    QTemporaryDir m_home;
    quint16 m_socksPort = 0;
    quint16 m_httpPort = 0;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

class TestAppProcess : public QObject {
    Q_OBJECT

    static QString outputOf(QProcess* process) { return QString::fromUtf8(process->readAll()); }

private Q_SLOTS:
    void stopPaths_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT to the group (Ctrl+C)") << int(SIGINT);
        QTest::newRow("kill -9, then a new start") << int(SIGKILL);
    }
    void stopPaths()
    {
        QFETCH(int, signal);
        MicrosocksPeer socks;
        QVERIFY(socks.start(kSocksUser, kSocksPassword));
        AppHome home;
        const QString problem = home.start(socks.port());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        QProcess* first = home.launch();
        const auto core = home.waitForCore();
        QVERIFY2(core, qPrintable(outputOf(first) + home.journalTail()));

        // Ctrl+C in the terminal signals the whole foreground group.
        const pid_t target = signal == SIGINT ? -pid_t(first->processId()) : pid_t(first->processId());
        ::kill(target, signal);
        QVERIFY(first->waitForFinished(15000));
        if (signal == SIGKILL) {
            // Nothing ran to stop it: the core still serves the ports.
            QVERIFY(pidRuns(core->pid));
            QVERIFY(portAccepts(home.socksPort()));
        } else {
            QCOMPARE(first->exitStatus(), QProcess::NormalExit);
            QCOMPARE(first->exitCode(), 0);
            QVERIFY(!pidRuns(core->pid));
            QVERIFY(!QFileInfo::exists(home.coreRecordFile()));
            QVERIFY(!portAccepts(home.socksPort()));
            // The quit's own order: the core did not end under the application.
            const QString journal = home.journalTail();
            QVERIFY2(journal.contains(QStringLiteral("stop requested from quit"))
                    && !journal.contains(QStringLiteral("ядро vorn остановилось")),
                qPrintable(journal));
        }

        // The next start connects again, with no core of the first left.
        QProcess* second = home.launch();
        const auto next = home.waitForCore(core->pid);
        QVERIFY2(next, qPrintable(outputOf(second) + home.journalTail()));
        QVERIFY(!pidRuns(core->pid));
        QCOMPARE(second->state(), QProcess::Running);

        ::kill(pid_t(second->processId()), SIGTERM);
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!pidRuns(next->pid));
    }

    void secondStartHandsOverAndEnds_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop") << "vorn-app" << QStringList();
        QTest::newRow("phone") << "vorn-phone" << QStringList();
        QTest::newRow("TV") << "vorn-phone" << QStringList { QStringLiteral("--tv") };
    }
    void secondStartHandsOverAndEnds()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        MicrosocksPeer socks;
        QVERIFY(socks.start(kSocksUser, kSocksPassword));
        AppHome home;
        const QString problem = home.start(socks.port());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QProcess* first = home.launch(arguments, executable);
        const bool desktop = executable == u"vorn-app";
        if (desktop)
            QVERIFY(home.waitForCore());
        const QString socket = home.dataDir() + QStringLiteral("/run/") + executable + QStringLiteral(".instance");
        VORN_TRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);

        QProcess* second = home.launch(arguments + QStringList { QStringLiteral("vorn://add") }, executable);
        // Generous: under the sanitizers the running copy may still be loading its window.
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        if (desktop) {
            const auto record = readProcessRecord(home.coreRecordFile());
            QVERIFY(record && recordedProcessRuns(*record)); // the running copy's core is untouched
        }

        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(15000));
        QCOMPARE(first->exitCode(), 0);
    }

    void handedArgumentsArriveWhole()
    {
        QTemporaryDir dir(QStringLiteral("/tmp/vi-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("app.instance"));
        SingleInstance running(path);
        QVERIFY(!running.handOverOrServe({}));
        QVERIFY(running.serving());
        QSignalSpy received(&running, &SingleInstance::argumentsReceived);

        const QStringList arguments { QStringLiteral("vorn://add?url=https%3A%2F%2Fa.example%2Fsub%2Fx"),
            QStringLiteral("второй \"аргумент\"\n"), QString() };
        bool handed = false;
        std::thread later([&] {
            SingleInstance again(path);
            handed = again.handOverOrServe(arguments);
        });
        VORN_TRY_COMPARE(received.size(), 1);
        later.join();
        QVERIFY(handed);
        QCOMPARE(received.first().first().toStringList(), arguments);
    }

    void staleSocketIsTakenOver()
    {
        QTemporaryDir dir(QStringLiteral("/tmp/vi-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("app.instance"));
        {
            // A copy killed with -9 leaves its socket file.
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance next(path);
        QVERIFY(!next.handOverOrServe({ QStringLiteral("vorn://add") }));
        QVERIFY(next.serving());
    }
};

QTEST_GUILESS_MAIN(TestAppProcess)
#include "tst_appprocess.moc"
