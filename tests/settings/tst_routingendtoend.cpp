// A routing change made on the routing screen reaches the running stand-in
// core: a site sent directly stops passing through the user's SOCKS5 proxy,
// while the rest still does.
#include "config/routingstore.h"
#include "base/desktoppaths.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/desktoppathsfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"
#include "settings/routingscreen.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestRoutingEndToEnd : public QObject {
    Q_OBJECT

    test::ControllerFixture m_fixture;
    SystemClock m_systemClock;
    std::unique_ptr<QTemporaryDir> m_dir;

    // The status of a GET through the core's HTTP inbound; 0 when it failed.
    int fetchThrough(quint16 httpPort, const QString& url)
    {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), httpPort));
        QNetworkRequest request { QUrl(url) };
        request.setTransferTimeout(5000);
        QNetworkReply* reply = manager.get(request);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 8000))
            reply->abort();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

private Q_SLOTS:
    void directSiteBypassesTheProxy()
    {
        QVERIFY2(QFileInfo(test::coreExecutablePath()).isExecutable(), "the stand-in core is not built");
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());

        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vr-XXXXXX"));
        DesktopPaths paths = test::desktopPathsUnder(m_dir->path());
        paths.resourcesDir = QFileInfo(test::coreExecutablePath()).absolutePath();
        test::useFreeProxyPorts(paths);

        AppController& c = m_fixture.make();
        c.setConnectivityCheckUrl(target.url());
        c.vpn()->setDesktopDriver(makeDesktopCoreDriver(*c.vpn(), &m_systemClock, paths));
        c.setLocations({ test::socksLocation(QStringLiteral("Рига"), socks.port()) });
        c.settings().setDesktopMode(false);
        QCoro::waitFor(c.togglePower());
        QCOMPARE(c.vpn()->status(), VpnStatus::running);

        const QString byAddress = target.url(QStringLiteral("/direct"));
        QString byName = byAddress;
        byName.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QCOMPARE(fetchThrough(paths.httpPort, byAddress), 204);
        const int carriedBefore = socks.connections();
        QVERIFY(carriedBefore >= 1);

        RoutingScreenState screen;
        screen.setController(&c);
        awaitTask(screen.setRuleTargetTask(QStringLiteral("direct")));
        awaitTask(screen.addRulesTask(QStringLiteral("127.0.0.1")));
        QCOMPARE(storedRouting(c.settings()).direct(), QStringList { QStringLiteral("127.0.0.1") });
        awaitTask(screen.leaveTask()); // a real change: the tunnel reconnects
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::running, 10000);

        const int afterReconnect = socks.connections();
        QCOMPARE(fetchThrough(paths.httpPort, byAddress), 204);
        QCOMPARE(socks.connections(), afterReconnect); // sent directly
        fetchThrough(paths.httpPort, byName);
        QVERIFY(socks.connections() > afterReconnect); // the rest still goes through the proxy

        QCoro::waitFor(c.togglePower());
        QCOMPARE(c.vpn()->status(), VpnStatus::stopped);
    }
};

QTEST_MAIN(TestRoutingEndToEnd)
#include "tst_routingendtoend.moc"
