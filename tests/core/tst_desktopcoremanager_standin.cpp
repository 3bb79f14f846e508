// The desktop core manager against the stand-in core and its helper mode, as
// real processes from the build tree.
#include "peers/eventwait.h"
#include "store/applog.h"
#include "core/desktopcoremanager.h"
#include "base/helperclient.h"
#include "peers/desktoppathsfixture.h"
#include "peers/fakehelper.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"
#include "platform/clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace vorn;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

// Keeps publish order and repeats, so a test can compare the whole run of states and not just the
// last one. A map without the key yields an empty string.
QStringList statuses(const QList<QVariantMap>& maps)
{
    QStringList out;
    for (const QVariantMap& m : maps)
        out << m.value(QStringLiteral("status")).toString();
    return out;
}

QString proxyConfig(quint16 socks, quint16 http)
{
    // Each arg() call fills the lowest numbered marker left, so the SOCKS port must come first and
    // the HTTP port second.
    return QStringLiteral("[{\"address\":\"127.0.0.1:%1\",\"protocol\":{\"type\":\"socks\"},\"sniff\":true,"
                          "\"rules\":[{\"masks\":{\"any_destination\":true},\"action\":\"allow\"}]},"
                          "{\"address\":\"127.0.0.1:%2\",\"protocol\":{\"type\":\"http\"},\"sniff\":true,"
                          "\"rules\":[{\"masks\":{\"any_destination\":true},\"action\":\"allow\"}]}]")
        .arg(socks)
        .arg(http);
}

QString tunConfig(quint16 socks, quint16 http)
{
    // The literal ends in a comma and mid(1) drops the opening bracket of the proxy array, so the
    // two join into one array of three inbounds: TUN, SOCKS, HTTP.
    return QStringLiteral("[{\"device_name\":\"utun\",\"auto_route\":true,\"addresses\":[\"172.19.0.1/30\"],"
                          "\"mtu\":9000,\"sniff\":true,\"rules\":[{\"masks\":{\"any_destination\":true},"
                          "\"action\":\"allow\"}]},")
        + proxyConfig(socks, http).mid(1);
}

// Lets the event loop run (the target lives in this process) until the
// condition holds or the limit passes.
template <typename Condition> bool pumpUntil(Condition condition, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QTest::qWait(5);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts as met.
    return condition();
}

// A GET through the SOCKS5 inbound without login; the whole answer.
QByteArray getThroughSocks(quint16 socksPort, quint16 targetPort)
{
    QTcpSocket socket;
    QByteArray received;
    // Replies may arrive in pieces, so the bytes pile up here and each step below waits for a
    // length.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, socksPort);
    if (!pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    // The explicit length keeps the zero byte, which would otherwise end the string. The bytes are
    // version 5, one method offered, method 0 (no login); the proxy must answer 05 00.
    socket.write(QByteArray("\x05\x01\x00", 3));
    if (!pumpUntil([&] { return received.size() >= 2; }) || received.left(2) != QByteArray("\x05\x00", 2))
        return {};
    // Emptied so that the size check after the CONNECT request counts only the second reply.
    received.clear();
    QByteArray connect("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    // The port goes high byte first: 8080 is 0x1f90 and is sent as 1f 90.
    connect.append(char(targetPort >> 8)).append(char(targetPort & 0xff));
    socket.write(connect);
    // A reply with an IPv4 address is ten bytes: four of header, four of address, two of port. The
    // second byte is the result code, and zero means connected.
    if (!pumpUntil([&] { return received.size() >= 10; }) || received.at(1) != 0)
        return {};
    // Only the ten reply bytes go; anything that arrived behind them already belongs to the HTTP
    // answer.
    received.remove(0, 10);
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // The request asks for the connection to be closed, so the disconnect marks the end of the
    // answer. On a timeout the caller gets whatever has arrived.
    pumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    return received;
}

} // namespace

// Each test slot runs between init() and cleanup() with its own log, directory, paths and ports.
// The clock is declared before the log that holds a pointer to it, so it is destroyed after it.
class TestDesktopCoreManagerStandin : public QObject {
    Q_OBJECT

    SystemClock m_clock;
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every state map the manager publishes, oldest first, across all runs within one test.
    QList<QVariantMap> m_published;
    DesktopPaths m_paths;

    // The callback captures this fixture and appends to m_published. Without an argument the
    // manager runs on real time; the TUN tests pass a fake clock to decide themselves when time
    // passes.
    std::unique_ptr<DesktopCoreManager> makeManager(Clock* clock = nullptr)
    {
        return std::make_unique<DesktopCoreManager>(
            [this](const QVariantMap& m) { m_published << m; }, clock ? clock : &m_clock, m_paths);
    }

    // Asks the helper process through a separate client, so the answer does not depend on what the
    // manager believes. The cast is needed because a const method sees m_clock as const while the
    // client takes a mutable pointer.
    json helperStatus() const
    {
        return test::finish(
            HelperClient(m_paths, const_cast<SystemClock*>(&m_clock)).helperRequest(statusRequest(), 3s));
    }
    static json statusRequest()
    {
        json request;
        request["op"] = "status";
        return request;
    }

    // Counts matching lines, not matches: a line holding the text twice adds one.
    int logLinesWith(const QString& text) const
    {
        int count = 0;
        for (const QString& line : m_log->lines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        m_log = std::make_unique<AppLog>(&m_clock, QString());
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vs-XXXXXX"));
        m_published.clear();
        const QString root = m_dir->path();
        const QString core = test::coreExecutablePath();
        // A failed check in init() makes Qt Test skip the test function, so a missing binary is
        // reported here with its path.
        QVERIFY2(QFileInfo(core).isExecutable(), qPrintable("the stand-in core is not built: " + core));
        m_paths = test::desktopPathsUnder(root);
        // Must follow the line above, which replaces the whole structure; the same holds for the
        // ports chosen next.
        m_paths.resourcesDir = QFileInfo(core).absolutePath();
        test::useFreeProxyPorts(m_paths);
    }
    void cleanup()
    {
        // The manager is a local of the test function, so it is already destroyed when its
        // directory and then the log go.
        m_dir.reset();
        m_log.reset();
    }

    void proxyModeEndToEnd()
    {
        test::HttpTarget target;
        QVERIFY(target.start());
        auto manager = makeManager();
        test::finish(manager->start(
            QStringLiteral("1|u|p"), proxyConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("Рига"), false));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("running") }));
        QCOMPARE(logLinesWith(QStringLiteral("macOS helper: running=none bundled=")), 1);
        QVERIFY(test::waitForTcpPort(m_paths.httpPort, 3000));

        // The helper was asked to point the system at both inbounds.
        const json status = helperStatus();
        QCOMPARE(status["proxy"]["http_port"].get<int>(), int(m_paths.httpPort));
        QCOMPARE(status["proxy"]["socks_port"].get<int>(), int(m_paths.socksPort));
        QVERIFY(manager->systemProxySet());

        const QByteArray answer = getThroughSocks(m_paths.socksPort, target.port());
        QVERIFY2(answer.contains(target.body()), answer.constData());
        std::optional<std::pair<qint64, qint64>> totals;
        // Each retry asks for the totals afresh, since the counters may trail the transfer. The
        // first number has to cover at least the body just fetched.
        VORN_TRY_VERIFY((totals = test::finish(manager->trafficTotals())) && totals->first >= target.body().size());
        QVERIFY(totals->second > 0);
        QVERIFY(!manager->coreLogText().isEmpty());

        // Process id and directory are noted while the run is up, to check after the stop that
        // both are gone.
        const qint64 pid = manager->process()->processId();
        const QString dir = manager->sessionDir();
        test::finish(manager->stop(QStringLiteral("power button")));
        // mid(2) skips "starting" and "running", which were compared above.
        QCOMPARE(statuses(m_published).mid(2), (QStringList { QStringLiteral("stopping"), QStringLiteral("stopped") }));
        // Signal 0 delivers nothing and only asks whether the process exists. An exited child that
        // was not yet reaped would still count as existing.
        QVERIFY(::kill(pid_t(pid), 0) != 0);
        QVERIFY(!QFile::exists(dir));
        QVERIFY(helperStatus()["proxy"].is_null());
        QVERIFY(!test::finish(manager->trafficTotals()));

        // A second run finds the helper current and does not reinstall it.
        test::finish(
            manager->start(QString(), proxyConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        // The log was not cleared between the runs, so the single line is the one from the first
        // start.
        QCOMPARE(logLinesWith(QStringLiteral(", installing")), 1);
        test::finish(manager->stop(QStringLiteral("quit")));
        QCOMPARE(QDir(m_paths.tempDir).entryList({ QStringLiteral("vorn_session_*") }, QDir::Dirs), QStringList());
    }

    void helperReinstalledWhenItsFileDiffers()
    {
        auto manager = makeManager();
        test::finish(
            manager->start(QString(), proxyConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        test::finish(manager->stop(QStringLiteral("quit")));

        // Same version, one byte changed: written beside and renamed over the
        // running copy.
        QFile installed(m_paths.installedHelper);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QByteArray bytes = installed.readAll();
        installed.close();
        // Flipping the lowest bit keeps the length, so only a comparison of content can notice the
        // change.
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 1);
        QFile changed(m_paths.installedHelper + QStringLiteral(".changed"));
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write(bytes);
        changed.close();
        // The rename puts a new file under the path while the running helper keeps executing the
        // old one.
        QVERIFY(::rename(QFile::encodeName(changed.fileName()), QFile::encodeName(m_paths.installedHelper)) == 0);

        // Cleared so that the counts below cover the second start alone.
        m_log->clear();
        test::finish(
            manager->start(QString(), proxyConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        QCOMPARE(logLinesWith(QStringLiteral(", installing")), 1);
        // A helper was found running this time, so the install was caused by the differing file
        // and not by an absent helper.
        QCOMPARE(logLinesWith(QStringLiteral("macOS helper: running=none")), 0);
        QFile source(m_paths.resourceCorePath());
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Opening again goes by path, so this reads the file now installed, not the one read
        // earlier.
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QVERIFY(installed.readAll() == source.readAll());
        test::finish(manager->stop(QStringLiteral("quit")));
    }

    void busyPortLeavesNothing()
    {
        QTcpServer other;
        // Holds the HTTP port for the whole test, so the start must fail on it.
        QVERIFY(other.listen(QHostAddress::LocalHost, m_paths.httpPort));
        auto manager = makeManager();
        test::finish(
            manager->start(QString(), proxyConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        QCOMPARE(m_published.last().value(QStringLiteral("error")).toString(),
            QStringLiteral("Порт HTTP %1 на этом Mac занят другой программой. Закройте её и подключитесь снова.")
                .arg(m_paths.httpPort));
        QCOMPARE(QDir(m_paths.tempDir).entryList({ QStringLiteral("vorn_session_*") }, QDir::Dirs), QStringList());
        // The start gave up before installing the helper.
        QVERIFY(!QFile::exists(m_paths.installedHelper));
    }

    void coreDyingTearsTheRunDown()
    {
        auto manager = makeManager();
        test::finish(
            manager->start(QString(), proxyConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        const QString dir = manager->sessionDir();
        ::kill(pid_t(manager->process()->processId()), SIGKILL);
        // The death of the process is noticed through the event loop, hence the retrying check.
        // The directory and the proxy setting are polled too, as they may be cleared after the
        // error is published.
        VORN_TRY_COMPARE(statuses(m_published).last(), QStringLiteral("error"));
        QCOMPARE(m_published.last().value(QStringLiteral("error")).toString(),
            QStringLiteral("ядро vorn остановилось (код -1). Отключено."));
        VORN_TRY_VERIFY(!QFile::exists(dir));
        VORN_TRY_VERIFY(helperStatus()["proxy"].is_null());
    }

    void tunModeThroughTheHelper()
    {
        // Time stands still for the manager unless the test moves it, so finish() also receives
        // this clock and a 50 ms step.
        FakeClock clock;
        auto manager = makeManager(&clock);
        test::finish(manager->start(QStringLiteral("1|u|p"), tunConfig(m_paths.socksPort, m_paths.httpPort),
                         QStringLiteral("Рига"), true),
            &clock, 50ms);
        // Checked before the full list so that a failure prints the published error text.
        QVERIFY2(statuses(m_published).last() == QStringLiteral("running"),
            qPrintable(m_published.last().value(QStringLiteral("error")).toString()));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("running") }));
        QVERIFY(helperStatus()["running"].get<bool>());
        QVERIFY(test::waitForTcpPort(m_paths.socksPort, 5000)); // the helper's core carries the inbounds
        QVERIFY(manager->coreLogText().contains(QStringLiteral("core started")));
        QVERIFY(!manager->systemProxySet());

        clock.advance(3s); // a poll while the core runs changes nothing
        // A real wait, since the helper is another process and its answer to the poll needs real
        // time to arrive.
        QTest::qWait(200);
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));

        // The helper's core goes away: the next poll tears the run down.
        json down;
        down["op"] = "tun_down";
        // Sent past the manager, which learns of it only by polling. This client uses the real
        // clock, so its 15 s limit is real time.
        test::finish(HelperClient(m_paths, &m_clock).helperRequest(down, 15s));
        clock.advance(3s);
        VORN_TRY_COMPARE(statuses(m_published).last(), QStringLiteral("error"));
        QCOMPARE(m_published.last().value(QStringLiteral("error")).toString(),
            QStringLiteral("ядро vorn с TUN остановилось. Отключено."));
        QVERIFY(!manager->isUp());
    }

    void tunRunStops()
    {
        FakeClock clock;
        auto manager = makeManager(&clock);
        test::finish(
            manager->start(QString(), tunConfig(m_paths.socksPort, m_paths.httpPort), QStringLiteral("A"), true),
            &clock, 50ms);
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        test::finish(manager->stop(QStringLiteral("toggle")), &clock, 50ms);
        QCOMPARE(statuses(m_published).mid(2), (QStringList { QStringLiteral("stopping"), QStringLiteral("stopped") }));
        // The helper still answers after the stop, but reports no core running.
        QVERIFY(!helperStatus()["running"].get<bool>());
    }
};

QTEST_GUILESS_MAIN(TestDesktopCoreManagerStandin)
#include "tst_desktopcoremanager_standin.moc"
