#include "config/assembly.h"
#include "measure/engine/probecore.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/platformflags.h"
#include "store/applog.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vorn;

namespace {

// Masks off the file type bits, so a folder and a file compare alike. A path that cannot be read
// gives -1, which no expected mode equals.
int mode(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The location's port 1 is just a filler for the upstream side; the tests watch the local endpoint
// on the given port open and close.
QString probeConfig(int port)
{
    return buildProbeConfig(test::socksLocation(QStringLiteral("A"), 1),
        LocalEndpoint(port, QStringLiteral("probeuser"), QStringLiteral("probepass")));
}

} // namespace

class TestProbeCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_temp.isValid());
        qunsetenv("VORN_STANDIN_CORE_MODE");
        m_core = std::make_unique<ProbeCore>(&m_clock, &m_host);
        // The option takes the folder that holds the executable, not the path of the executable.
        m_core->options().resourcesDir = QFileInfo(test::coreExecutablePath()).absolutePath();
        m_core->options().tempDir = m_temp.path();
    }
    void cleanup()
    {
        // Runs after a failed check too, which leaves the test function early. The core goes
        // first, so its destructor still sees the platform flag the test used.
        m_core.reset();
        qunsetenv("VORN_STANDIN_CORE_MODE");
        PlatformFlags::setAndroid(false);
    }

    void startWaitStop()
    {
        const int port = test::freeTcpPort();
        const QString config = probeConfig(port) + QStringLiteral(" ");
        const int first = test::awaitTask(m_core->start(config));
        const int second = test::awaitTask(m_core->start(probeConfig(test::freeTcpPort())));
        // Handles count up by one per start and begin at 1 or above, which keeps 0 free for a
        // failed start.
        QCOMPARE(second, first + 1);
        QVERIFY(first >= 1);
        const QString dir = m_core->directoryOf(first);
        QVERIFY(QFileInfo(dir).fileName().startsWith(QStringLiteral("vorn_probe_")));
        QVERIFY(dir != m_core->directoryOf(second));
        // The file holds the location's secrets.
        QCOMPARE(mode(dir), 0700);
        QCOMPARE(mode(QDir(dir).filePath(QStringLiteral("probe.json"))), 0600);
        // Seeing the port open first gives meaning to the later check that it is closed: stop must
        // have closed it.
        QVERIFY(test::awaitTask(m_core->waitForPort(port)));

        test::awaitTask(m_core->stop(first));
        test::awaitTask(m_core->stop(second));
        QVERIFY(!QFileInfo::exists(dir));
        QCOMPARE(m_core->runningCount(), 0);
        QVERIFY(!test::waitForTcpPort(quint16(port), 200));
        // Unknown and repeated stops return normally.
        test::awaitTask(m_core->stop(first));
        test::awaitTask(m_core->stop(999));
    }

    void placeholderReplacedEverywhere()
    {
        // The text is not JSON, yet start returns a handle for it. Two placeholders are used
        // because replacing just the first would pass with one.
        const int handle = test::awaitTask(m_core->start(QStringLiteral("a __VORN_FILES_DIR__ b __VORN_FILES_DIR__")));
        QVERIFY(handle >= 1);
        QFile file(QDir(m_core->directoryOf(handle)).filePath(QStringLiteral("probe.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString resources = m_core->options().resourcesDir;
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("a %1 b %1").arg(resources));
        test::awaitTask(m_core->stop(handle));
    }

    void failedStartLeavesNothing()
    {
        // The journal is never handed to the core but has to exist before start, since the failure
        // line is read from it below.
        AppLog journal(&m_clock, QString());
        // A launcher path that does not exist makes the process launch itself fail, after valid
        // options and a valid config.
        m_core->options().nicePath = m_temp.filePath(QStringLiteral("no-such-nice"));
        QCOMPARE(test::awaitTask(m_core->start(probeConfig(test::freeTcpPort()))), 0);
        QCOMPARE(m_core->runningCount(), 0);
        QCOMPARE(QDir(m_temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(journal.lines().constLast().contains(QStringLiteral("W/Ping: probe core did not start: ")));
    }

    // A core that never listens: false once the deadline passed, not before.
    void portThatNeverOpens()
    {
        qputenv("VORN_STANDIN_CORE_MODE", "never-listen");
        m_core->options().portWait = 600ms;
        const int port = test::freeTcpPort();
        const int handle = test::awaitTask(m_core->start(probeConfig(port)));
        // The watch starts once start has returned, so it times waitForPort alone: at least 600
        // ms, and under 600 + 300 + 250 = 1150 ms.
        QElapsedTimer watch;
        watch.start();
        QVERIFY(!test::awaitTask(m_core->waitForPort(port)));
        QVERIFY(watch.elapsed() >= 600);
        QVERIFY(watch.elapsed() < 600 + 300 + 250);
        test::awaitTask(m_core->stop(handle));
    }

    void portThatOpensLate()
    {
        qputenv("VORN_STANDIN_CORE_MODE", "listen-late=400");
        const int port = test::freeTcpPort();
        const int handle = test::awaitTask(m_core->start(probeConfig(port)));
        QElapsedTimer watch;
        watch.start();
        QVERIFY(test::awaitTask(m_core->waitForPort(port)));
        QVERIFY(watch.elapsed() >= 300);
        test::awaitTask(m_core->stop(handle));
    }

    // SIGTERM ignored: SIGKILL after the grace, and the folder still goes.
    void coreThatIgnoresTerm()
    {
        qputenv("VORN_STANDIN_CORE_MODE", "ignore-term");
        m_core->options().terminateGrace = 300ms;
        const int port = test::freeTcpPort();
        const int handle = test::awaitTask(m_core->start(probeConfig(port)));
        QVERIFY(test::awaitTask(m_core->waitForPort(port)));
        const QString dir = m_core->directoryOf(handle);
        QElapsedTimer watch;
        watch.start();
        test::awaitTask(m_core->stop(handle));
        QVERIFY(watch.elapsed() >= 300);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!test::waitForTcpPort(quint16(port), 200));
    }

    // On this path the handle is the host's answer, the config travels unchanged as a call
    // argument and no folder is made. A null answer gives -2, unlike the 0 of a failed desktop
    // launch, and a PlatformException reaches the caller.
    void androidChannel()
    {
        PlatformFlags::setAndroid(true);
        m_host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("startInstance"), QVariant(7));
        m_host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("stopInstance"), QVariant());
        QCOMPARE(test::awaitTask(m_core->start(QStringLiteral("{cfg}"))), 7);
        test::awaitTask(m_core->stop(7));
        const auto starts = m_host.callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("startInstance"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().arguments.toMap().value(QStringLiteral("config")).toString(), QStringLiteral("{cfg}"));
        const auto stops = m_host.callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("stopInstance"));
        QCOMPARE(stops.first().arguments.toMap().value(QStringLiteral("handle")).toInt(), 7);
        QCOMPARE(QDir(m_temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

        m_host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("startInstance"), QVariant());
        QCOMPARE(test::awaitTask(m_core->start(QStringLiteral("{cfg}"))), -2);
        m_host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("startInstance"),
            [](const QVariant&) -> QVariant { throw PlatformException(QStringLiteral("E"), QStringLiteral("no core")); });
        QVERIFY_THROWS_EXCEPTION(PlatformException, test::awaitTask(m_core->start(QStringLiteral("{cfg}"))));
    }

private:
    // Members are destroyed in reverse order, so m_core, which holds pointers to the clock and the
    // host, has to stay declared after them.
    SystemClock m_clock;
    FakeHost m_host;
    QTemporaryDir m_temp;
    std::unique_ptr<ProbeCore> m_core;
};

QTEST_GUILESS_MAIN(TestProbeCore)
#include "tst_probecore.moc"
