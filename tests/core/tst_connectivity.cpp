#include "config/assembly.h"
#include "core/appcontroller.h"
#include "core/connectivity.h"
#include "peers/connectfixture.h"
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

// The fake clock moves in steps while real sockets work, so a request may
// be seen a few steps late, never early.
bool isAbout(qint64 gapMs, Millis expected)
{
    return gapMs >= expected.count() && gapMs < expected.count() + 1500;
}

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
        LocalEndpoint check = LocalEndpoint::random();
    };

    // A controller whose checks go to the target.
    AppController& makeCheckingAt(const test::StatusServer& target)
    {
        AppController& c = m_fixture.make();
        c.setConnectivityCheckUrl(target.url());
        return c;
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
        QTRY_COMPARE(server.hits(), 1);
        clock.advance(3900ms);
        QVERIFY(!task.isReady());
        clock.advance(5s);
        QTRY_VERIFY(task.isReady());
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
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);

        // The running report starts the check with the reported endpoint.
        c.vpn()->applyStatus(running(tunnel.check));
        QVERIFY(c.tunnelChecking());
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 10s));
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.hits(), 1);

        // The next check comes 60 s after a pass.
        const qint64 passedAt = m_fixture.clock().nowMs();
        QVERIFY(m_fixture.advanceUntil([&] { return target.hits() == 2; }, 70s, 500ms));
        const qint64 gap = target.times()[1] - passedAt;
        QVERIFY2(isAbout(gap, 60s), qPrintable(QString::number(gap)));
    }

    void healthCheckFailsAfterThreeTries()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        target.setStatus(500);
        AppController& c = makeCheckingAt(target);

        c.vpn()->applyStatus(running(tunnel.check));
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 20s));
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.hits(), 3);
        for (int i = 1; i < 3; ++i) {
            const qint64 gap = target.times()[i] - target.times()[i - 1];
            QVERIFY2(isAbout(gap, 2s), qPrintable(QString::number(gap)));
        }

        // After a failure the next check comes after 15 s; a pass on its
        // second try then gives a healthy tunnel.
        const qint64 failedAt = m_fixture.clock().nowMs();
        QVERIFY(m_fixture.advanceUntil([&] { return target.hits() == 4; }, 20s, 500ms));
        const qint64 gap = target.times()[3] - failedAt;
        QVERIFY2(isAbout(gap, 15s), qPrintable(QString::number(gap)));
        QVERIFY(c.tunnelChecking());
        target.setStatus(204);
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 10s));
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.hits(), 5);
        const qint64 passedAt = m_fixture.clock().nowMs();
        QVERIFY(m_fixture.advanceUntil([&] { return target.hits() == 6; }, 70s, 500ms));
        QVERIFY(isAbout(target.times()[5] - passedAt, 60s));
    }

    void wrongCredentialsFailTheHealthCheck()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        const LocalEndpoint wrong(tunnel.check.port(), tunnel.check.user(), QStringLiteral("other"));
        c.vpn()->applyStatus(running(wrong));
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 20s));
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.hits(), 0);
    }

    void missingEndpointFailsWithoutRequests()
    {
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        c.vpn()->applyStatus(QVariantMap { { "status", "running" } });
        QVERIFY(!c.checkEndpoint());
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 10s));
        QVERIFY(!c.tunnelOk());
        QCOMPARE(target.hits(), 0);
    }

    void leavingRunningAbandonsTheCheck()
    {
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        target.setStatus(500);
        AppController& c = makeCheckingAt(target);
        // Without the tunnel the check goes straight to the target and fails.
        c.setCheckEndpoint(LocalEndpoint(test::freeTcpPort(), QStringLiteral("u"), QStringLiteral("p")));
        c.vpn()->applyStatus(QVariantMap { { "status", "running" } });
        QVERIFY(c.tunnelChecking());
        QTest::qWait(50);
        QSignalSpy changed(&c, &AppController::changed);
        c.vpn()->applyStatus(QVariantMap { { "status", "stopping" } });
        QVERIFY(!c.tunnelChecking());
        changed.clear();
        // The abandoned check neither writes results nor arms the next one.
        m_fixture.advanceUntil([] { return false; }, 70s, 500ms);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!c.tunnelChecking());
        QVERIFY(!c.tunnelOk());
    }

    void reconnectStartsANewCheck()
    {
        Tunnel tunnel;
        QVERIFY(startTunnel(tunnel));
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        const LocalEndpoint stale(test::freeTcpPort(), QStringLiteral("old"), QStringLiteral("old"));
        c.vpn()->applyStatus(running(stale));
        c.vpn()->applyStatus(QVariantMap { { "status", "starting" } });
        c.vpn()->applyStatus(running(tunnel.check));
        QCOMPARE(c.checkEndpoint(), std::optional<LocalEndpoint>(tunnel.check));
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 10s));
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.hits(), 1);
    }

    void internetCheckWhileStoppedInTheForeground()
    {
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());
        AppController& c = makeCheckingAt(target);
        QSignalSpy changed(&c, &AppController::changed);
        QVERIFY(!c.internetOk());

        c.startInternetChecks();
        QTRY_COMPARE(c.internetOk(), std::optional<bool>(true));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(target.hits(), 1);

        // Every 20 s; an unchanged result does not notify.
        QVERIFY(m_fixture.advanceUntil([&] { return target.hits() == 2; }, 25s));
        QVERIFY(isAbout(target.times()[1] - target.times()[0], 20s));
        QTest::qWait(20);
        QCOMPARE(changed.count(), 1);

        target.setStatus(503);
        QVERIFY(m_fixture.advanceUntil([&] { return c.internetOk() == std::optional<bool>(false); }, 25s));
        QCOMPARE(changed.count(), 2);

        // Not in the background, and not while a tunnel is up.
        c.lifecycle()->setState(Qt::ApplicationSuspended);
        const int before = target.hits();
        m_fixture.advanceUntil([] { return false; }, 45s, 1s);
        QCOMPARE(target.hits(), before);
        c.lifecycle()->setState(Qt::ApplicationActive);
        for (const char* word : { "starting", "running", "stopping", "error" }) {
            c.vpn()->applyStatus(QVariantMap { { "status", word } });
            m_fixture.advanceUntil([] { return false; }, 21s, 1s);
            QCOMPARE(target.hits(), before);
        }
        // internetOk keeps the last value seen while stopped.
        QCOMPARE(c.internetOk(), std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(TestConnectivity)
#include "tst_connectivity.moc"
