// The status pane over a real run: its power button connects through the
// core manager to the stand-in core and microsocks, the pane follows the
// phases and its panel shows the run's traffic, and a second tap stops.
#include "base/desktoppaths.h"
#include "home/statuspane.h"
#include "home/trafficreadouts.h"
#include "peers/eventwait.h"

#include "peers/desktoprunfixture.h"
#include "peers/qmlshots.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

// One test runs the whole course, since each step needs the one before it: connect, move bytes,
// read the panel, stop. The network traffic is real, while the panel's polls follow the fixture's
// clock.
class TestStatusPaneEndToEnd : public QObject {
    Q_OBJECT

    QString textOf(QQuickItem* root, const QString& name)
    {
        // An absent item reads as empty text, which differs from the dash and the single space
        // that the pane shows when idle.
        QQuickItem* item = findItem(root, name);
        return item ? item->property("text").toString() : QString();
    }
    // Clicks the middle of the named item with a real mouse event, so the press goes through the
    // scene to whatever lies at that point.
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
        // The 307,200 bytes given here are the body that the target serves at /big and the
        // download below must bring back whole.
        DesktopRunFixture run(QByteArray(300 * 1024, 'v'));
        // The run describes its problem in text; an empty string means that it started.
        const QString problem = run.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ControllerFixture& fixture = run.fixture();
        AppController& c = run.controller();
        MicrosocksPeer& socks = run.socks();
        HttpTarget& target = run.target();
        const DesktopPaths& paths = run.paths();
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
        // The controller's status is waited for first, then the pane's text, so a failure tells
        // whether the connection or the display is at fault.
        VORN_TRY_COMPARE(c.vpn()->status(), VpnStatus::running);
        VORN_TRY_COMPARE(textOf(scene.root(), "phaseText"), "Подключено");

        // Traffic through the run's local HTTP proxy.
        QNetworkAccessManager network;
        // The proxy is set on this manager alone, so only this request is sent through the run.
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), paths.httpPort));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(target.url("/big")))));
        // The reply arrives through the event loop, which the macro keeps turning for up to 10 s.
        VORN_TRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->readAll().size(), 300 * 1024);

        // The panel polls once a second on the controller's clock.
        QVERIFY(fixture.advanceUntil(
            [&] {
                // The panel polls only as the fixture clock moves, so the wait steps it by 1 s,
                // for at most 20 s, and reads the model anew each time.
                const auto* panel
                    = findItem(scene.root(), "trafficPanel")->property("model").value<TrafficPanelState*>();
                // Strictly more than the body's 307,200 bytes, because the HTTP headers travel
                // through the tunnel too.
                return panel->sessionBytes() > 300 * 1024;
            },
            20s, 1s));
        QVERIFY(textOf(scene.root(), "traffic-total").endsWith("КБ"));
        // Without a session the timer holds a single space, not an empty string, so any other text
        // means it is running.
        QVERIFY(textOf(scene.root(), "sessionTimer") != " ");
        scene.shot(QStringLiteral("statuspane"), QStringLiteral("endtoend-running"), 500);

        tap(scene, "desktopPowerButton");
        VORN_TRY_COMPARE(c.vpn()->status(), VpnStatus::stopped);
        VORN_TRY_COMPARE(textOf(scene.root(), "phaseText"), "Не подключено");
        // Stopping clears the session: the total goes back to the dash and the timer to its single
        // space.
        QCOMPARE(textOf(scene.root(), "traffic-total"), "—");
        QCOMPARE(textOf(scene.root(), "sessionTimer"), " ");
        // The journal has to name the power button as the source of the stop, so an end of the run
        // for another reason would not pass.
        QVERIFY(fixture.journal(QStringLiteral("VPN")).contains(QStringLiteral("stop requested from power button")));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestStatusPaneEndToEnd)
#include "tst_statuspaneendtoend.moc"
