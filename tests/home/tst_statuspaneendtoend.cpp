// The status pane over a real run: its power button connects through the
// core manager to the stand-in core and microsocks, the pane follows the
// phases and its panel shows the run's traffic, and a second tap stops.
#include "core/desktoppaths.h"
#include "home/statuspane.h"
#include "home/trafficreadouts.h"

#include "peers/connectfixture.h"
#include "peers/desktoppathsfixture.h"
#include "peers/localpeers.h"
#include "peers/qmlshots.h"
#include "peers/standincore.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestStatusPaneEndToEnd : public QObject {
    Q_OBJECT

    ControllerFixture m_fixture;
    SystemClock m_systemClock;

    QString textOf(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = findItem(root, name);
        return item ? item->property("text").toString() : QString();
    }
    void tap(ShotScene& scene, const QString& name)
    {
        QQuickItem* item = findItem(scene.root(), name);
        QVERIFY(item);
        QTest::mouseClick(scene.window(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private Q_SLOTS:
    void connectsShowsTrafficAndStops()
    {
        QVERIFY2(QFileInfo(coreExecutablePath()).isExecutable(), "the stand-in core is not built");
        MicrosocksPeer socks;
        QVERIFY(socks.start(kSocksUser, kSocksPassword));
        StatusServer check(&m_fixture.clock());
        QVERIFY(check.start());
        HttpTarget target(QByteArray(300 * 1024, 'v'));
        QVERIFY(target.start());

        QTemporaryDir dir(QStringLiteral("/tmp/vp-XXXXXX"));
        DesktopPaths paths = desktopPathsUnder(dir.path());
        paths.resourcesDir = QFileInfo(coreExecutablePath()).absolutePath();
        useFreeProxyPorts(paths);

        AppController& c = m_fixture.make();
        c.setConnectivityCheckUrl(check.url());
        c.vpn()->setDesktopDriver(makeDesktopCoreDriver(*c.vpn(), &m_systemClock, paths));
        c.setLocations({ socksLocation(QStringLiteral("Рига"), socks.port()) });
        c.settings().setDesktopMode(false);

        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        QmlMessages messages;
        QVERIFY(scene.load(R"(
import QtQuick
import Vorn.Home
DesktopStatusPane { animated: false }
)",
            QSize(560, 736), { { QStringLiteral("controller"), QVariant::fromValue(&c) } }));
        QCOMPARE(textOf(scene.root(), "phaseText"), "Не подключено");

        tap(scene, "desktopPowerButton");
        QTRY_COMPARE(c.vpn()->status(), VpnStatus::running);
        QTRY_COMPARE(textOf(scene.root(), "phaseText"), "Подключено");

        // Traffic through the run's local HTTP proxy.
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), paths.httpPort));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(target.url("/big")))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->readAll().size(), 300 * 1024);

        // The panel polls once a second on the controller's clock.
        QVERIFY(m_fixture.advanceUntil(
            [&] {
                const auto* panel = findItem(scene.root(), "trafficPanel")->property("model").value<TrafficPanelState*>();
                return panel->sessionBytes() > 300 * 1024;
            },
            20s, 1s));
        QVERIFY(textOf(scene.root(), "traffic-total").endsWith("КБ"));
        QVERIFY(textOf(scene.root(), "sessionTimer") != " ");
        scene.shot(QStringLiteral("statuspane"), QStringLiteral("endtoend-running"), 100);

        tap(scene, "desktopPowerButton");
        QTRY_COMPARE(c.vpn()->status(), VpnStatus::stopped);
        QTRY_COMPARE(textOf(scene.root(), "phaseText"), "Не подключено");
        QCOMPARE(textOf(scene.root(), "traffic-total"), "—");
        QCOMPARE(textOf(scene.root(), "sessionTimer"), " ");
        QVERIFY(m_fixture.journal(QStringLiteral("VPN")).contains(QStringLiteral("stop requested from power button")));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestStatusPaneEndToEnd)
#include "tst_statuspaneendtoend.moc"
