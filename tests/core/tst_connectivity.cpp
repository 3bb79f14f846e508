#include "config/assembly.h"
#include "core/appcontroller.h"
#include "core/connectivity.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

QVariantMap running(const LocalEndpoint& check)
{
    return { { QStringLiteral("status"), QStringLiteral("running") },
        { QStringLiteral("server"), QStringLiteral("SOCKS") }, { QStringLiteral("check"), check.serialize() } };
}

} // namespace

class TestConnectivity : public QObject {
    Q_OBJECT

    test::ControllerFixture m_fixture;

    // The stand-in core running the desktop configuration of a location
    // behind microsocks, with the given check endpoint.
    struct Tunnel {
        test::MicrosocksPeer socks;
        test::StandinCore core;
        LocalEndpoint check = test::freeLocalEndpoint();
    };

    // A controller whose checks go to the target.
    AppController& makeCheckingAt(const test::StatusServer& target)
    {
        AppController& c = m_fixture.make();
        // What an earlier test left waiting on the clock runs out first, on
        // a controller that is gone, so that every timer left is this test's.
        for (int i = 0; i < 100 && !clock().dueTimes().isEmpty(); ++i)
            clock().advance(Millis(clock().dueTimes().front() - clock().nowMs()));
        c.setConnectivityCheckUrl(target.url());
        return c;
    }

    FakeClock& clock() { return m_fixture.clock(); }

    // The clock moves only once the real work in flight has answered (the
    // tests wait for that on real events), so no request's time limit fires
    // under a live exchange, and each request is recorded at the time of the
    // firing that sent it.

    // Whether the earliest timer on the clock falls `delay` from now.
    bool nextDueIn(Millis delay)
    {
        const QList<qint64> due = clock().dueTimes();
        return !due.isEmpty() && due.front() == clock().nowMs() + delay.count();
    }

    // Moves the clock onto its earliest timer, which must fall `delay` from now.
    bool stepOnto(Millis delay)
    {
        if (!nextDueIn(delay)) {
            qWarning() << "timers due at" << clock().dueTimes() << "now" << clock().nowMs() << "expected +"
                       << delay.count();
            return false;
        }
        clock().advance(delay);
        return true;
    }

    // Moves the clock onto `at` (the timers before it fire on the way) and
    // returns what the firings at `at` armed besides the timers left waiting.
    QList<qint64> armedAt(qint64 at)
    {
        clock().advance(Millis(at - 1 - clock().nowMs()));
        const QList<qint64> before = clock().dueTimes();
        clock().advance(1ms);
        QList<qint64> armed = clock().dueTimes();
        for (const qint64 due : before) {
            if (due != at)
                armed.removeOne(due);
        }
        return armed;
    }

    bool startTunnel(Tunnel& tunnel)
    {
        if (!tunnel.socks.start(test::kSocksUser, test::kSocksPassword))
            return false;
        const DesktopProxyPorts ports { test::freeTcpPort(), test::freeTcpPort() };
        const QString config = buildDesktopConfig(test::socksLocation(QStringLiteral("SOCKS"), tunnel.socks.port()),
            RoutingConfig(), tunnel.check, {}, false, ports);
        if (!tunnel.core.start(config.toUtf8())) {
            qWarning() << tunnel.core.output();
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void statusDecides_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("204") << 204 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("302 not followed") << 302 << true;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("407") << 407 << false;
        QTest::newRow("500") << 500 << false;
    }

    void statusDecides()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        test::StatusServer server;
        QVERIFY(server.start());
        server.setStatus(status);
        QCOMPARE(QCoro::waitFor(checkInternet(server.url())), ok);
        QCOMPARE(server.hits(), 1);
        QVERIFY(server.lastHead().toLower().contains("cache-control: no-store"));
        QVERIFY(server.lastHead().startsWith("GET /generate_204 "));
    }

    void refusedConnectionIsNoInternet()
    {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/generate_204").arg(test::freeTcpPort()));
        QVERIFY(!QCoro::waitFor(checkInternet(url)));
    }

    void silentServerTimesOut()
    {
        FakeClock clock;
        test::StatusServer server(&clock);
        QVERIFY(server.start());
        server.setStatus(0);
        auto task = checkInternet(server.url(), std::nullopt, 4s, &clock);
        VORN_TRY_COMPARE(server.hits(), 1);
        clock.advance(3900ms);
        QVERIFY(!task.isReady());
        clock.advance(5s);
        VORN_TRY_VERIFY(task.isReady());
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    void throughTheCheckInbound()
    {
        // The check inbound answers 407 first; the login goes with the retry.
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target;
        QVERIFY(target.start());
        QVERIFY(QCoro::waitFor(checkInternet(target.url(), tunnel.check.proxyDirective())));
        QCOMPARE(target.hits(), 1);

        const LocalEndpoint wrong(tunnel.check.port(), tunnel.check.user(), QStringLiteral("not-the-password"));
        QVERIFY(!QCoro::waitFor(checkInternet(target.url(), wrong.proxyDirective())));
        QCOMPARE(target.hits(), 1);
    }

    void httpsGoesThroughTheCheckInboundAsATunnel()
    {
        // The public endpoint is HTTPS: through the check inbound that is a
        // CONNECT with the login. A listener that only records the first
        // bytes sees the TLS hello when the tunnel was opened.
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        QByteArray firstBytes;
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            QTcpSocket* socket = listener.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&firstBytes, socket] {
                firstBytes += socket->readAll();
                socket->close();
            });
        });
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/generate_204").arg(listener.serverPort()));

        const LocalEndpoint wrong(tunnel.check.port(), tunnel.check.user(), QStringLiteral("not-the-password"));
        QVERIFY(!QCoro::waitFor(checkInternet(url, wrong.proxyDirective())));
        QVERIFY(firstBytes.isEmpty());

        QVERIFY(!QCoro::waitFor(checkInternet(url, tunnel.check.proxyDirective())));
        QVERIFY(firstBytes.startsWith(QByteArray::fromHex("1603")));
    }

    void healthCheckPassesThroughTheTunnel()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        const qint64 startedAt = clock().nowMs();

        // The running report starts the check with the reported endpoint;
        // its answer comes back through the core while the clock stands.
        c.vpn()->applyStatus(running(tunnel.check));
        QVERIFY(c.tunnelChecking());
        VORN_TRY_VERIFY(!c.tunnelChecking());
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.times(), QList<qint64> { startedAt });

        // The next check comes 60 s after a pass.
        QVERIFY(stepOnto(kHealthRecheckAfterPass));
        QVERIFY(c.tunnelChecking());
        VORN_TRY_COMPARE(target.hits(), 2);
        QCOMPARE(target.times()[1], startedAt + 60'000);
    }

    void healthCheckFailsAfterThreeTries()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        target.setStatus(500);
        AppController& c = makeCheckingAt(target);
        const qint64 startedAt = clock().nowMs();

        // Each refused answer arms the next try 2 s on.
        c.vpn()->applyStatus(running(tunnel.check));
        for (int tries = 1; tries < kHealthTries; ++tries) {
            VORN_TRY_VERIFY(nextDueIn(kHealthRetryDelay));
            QCOMPARE(target.hits(), tries);
            QVERIFY(stepOnto(kHealthRetryDelay));
        }
        VORN_TRY_VERIFY(!c.tunnelChecking());
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.times(), (QList<qint64> { startedAt, startedAt + 2000, startedAt + 4000 }));

        // After a failure the next check comes after 15 s; a pass on its
        // second try then gives a healthy tunnel.
        const qint64 failedAt = clock().nowMs();
        QVERIFY(stepOnto(kHealthRecheckAfterFail));
        QVERIFY(c.tunnelChecking());
        VORN_TRY_COMPARE(target.hits(), 4);
        target.setStatus(204);
        VORN_TRY_VERIFY(nextDueIn(kHealthRetryDelay));
        QVERIFY(stepOnto(kHealthRetryDelay));
        VORN_TRY_VERIFY(!c.tunnelChecking());
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.times().mid(3), (QList<qint64> { failedAt + 15'000, failedAt + 17'000 }));
        QVERIFY(stepOnto(kHealthRecheckAfterPass));
        VORN_TRY_COMPARE(target.hits(), 6);
        QCOMPARE(target.times()[5], failedAt + 17'000 + 60'000);
    }

    void wrongCredentialsFailTheHealthCheck()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        const LocalEndpoint wrong(tunnel.check.port(), tunnel.check.user(), QStringLiteral("other"));
        c.vpn()->applyStatus(running(wrong));
        // The check inbound itself refuses each try.
        for (int tries = 1; tries < kHealthTries; ++tries) {
            VORN_TRY_VERIFY(nextDueIn(kHealthRetryDelay));
            QVERIFY(stepOnto(kHealthRetryDelay));
        }
        VORN_TRY_VERIFY(!c.tunnelChecking());
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.hits(), 0);
    }

    void missingEndpointFailsWithoutRequests()
    {
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        c.vpn()->applyStatus(QVariantMap { { "status", "running" } });
        QVERIFY(!c.checkEndpoint());
        // Nothing real runs: the clock may move at once.
        clock().advance(10s);
        QVERIFY(!c.tunnelChecking());
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.hits(), 0);
    }

    void leavingRunningAbandonsTheCheck_data()
    {
        QTest::addColumn<bool>("duringTheWait");
        QTest::newRow("during a try") << false;
        QTest::newRow("while waiting to retry") << true;
    }

    void leavingRunningAbandonsTheCheck()
    {
        QFETCH(bool, duringTheWait);
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        target.setStatus(500);
        AppController& c = makeCheckingAt(target);
        // No proxy listens at the endpoint: each try fails at once.
        c.setCheckEndpoint(LocalEndpoint(test::freeTcpPort(), QStringLiteral("u"), QStringLiteral("p")));
        c.vpn()->applyStatus(QVariantMap { { "status", "running" } });
        QVERIFY(c.tunnelChecking());
        if (duringTheWait)
            VORN_TRY_VERIFY(nextDueIn(kHealthRetryDelay));
        QSignalSpy changed(&c, &AppController::changed);
        c.vpn()->applyStatus(QVariantMap { { "status", "stopping" } });
        QVERIFY(!c.tunnelChecking());
        changed.clear();

        // The abandoned check reaches its wait and ends there: it neither
        // writes results nor arms the next one, and sends no further try.
        VORN_TRY_VERIFY(nextDueIn(kHealthRetryDelay));
        QVERIFY(stepOnto(kHealthRetryDelay));
        QCOMPARE(clock().dueTimes(), QList<qint64> {});
        clock().advance(70s);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!c.tunnelChecking());
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.hits(), 0);
    }

    void reconnectStartsANewCheck()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        const LocalEndpoint stale(test::freeTcpPort(), QStringLiteral("old"), QStringLiteral("old"));
        c.vpn()->applyStatus(running(stale));
        c.vpn()->applyStatus(QVariantMap { { "status", "starting" } });
        c.vpn()->applyStatus(running(tunnel.check));
        QCOMPARE(c.checkEndpoint(), std::optional<LocalEndpoint>(tunnel.check));
        VORN_TRY_VERIFY(!c.tunnelChecking());
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.hits(), 1);
    }

    void internetCheckWhileStoppedInTheForeground()
    {
        test::StatusServer target(&clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        QSignalSpy changed(&c, &AppController::changed);
        QVERIFY(!c.internetOk());
        const qint64 startedAt = clock().nowMs();

        c.startInternetChecks();
        VORN_TRY_COMPARE(c.internetOk(), std::optional<bool>(true));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(target.times(), QList<qint64> { startedAt });

        // Every 20 s; an unchanged result does not notify. Once the answer
        // is in, only the next firing is left on the clock.
        QVERIFY(stepOnto(kInternetCheckInterval));
        VORN_TRY_COMPARE(target.hits(), 2);
        QCOMPARE(target.times()[1], startedAt + 20'000);
        VORN_TRY_COMPARE(clock().dueTimes(), QList<qint64> { startedAt + 40'000 });
        QCOMPARE(changed.count(), 1);

        target.setStatus(503);
        QVERIFY(stepOnto(kInternetCheckInterval));
        VORN_TRY_COMPARE(c.internetOk(), std::optional<bool>(false));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(target.times()[2], startedAt + 40'000);

        // Not in the background, and not while a tunnel is up: a check that
        // ran would hold its request's time limits beside the next firing.
        qint64 firing = startedAt + 60'000;
        const int before = target.hits();
        c.lifecycle()->setState(Qt::ApplicationSuspended);
        for (int i = 0; i < 2; ++i, firing += 20'000)
            QCOMPARE(armedAt(firing), QList<qint64> { firing + 20'000 });
        c.lifecycle()->setState(Qt::ApplicationActive);
        for (const char* word : { "starting", "running", "stopping", "error" }) {
            c.vpn()->applyStatus(QVariantMap { { "status", word } });
            QVERIFY2(armedAt(firing) == QList<qint64> { firing + 20'000 }, word);
            firing += 20'000;
        }
        QCOMPARE(target.hits(), before);
        // internetOk keeps the last value seen while stopped.
        QCOMPARE(c.internetOk(), std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(TestConnectivity)
#include "tst_connectivity.moc"
