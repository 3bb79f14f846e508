// The TV layout over vorn-phone's set-up offscreen, with the remote's keys
// alone: down the list to the user proxy, Select picks it, across to the
// power button, Enter connects through the stand-in core and microsocks,
// Enter again stops with "tv power button".
#include "core/phonecorerun.h"
#include "core/vpnservicestandin.h"
#include "home/tvhome.h"
#include "peers/eventwait.h"
#include "platform/platformflags.h"

#include "peers/phonepathfixture.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestTvEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The flag is global to the process, so it is put back after each test function, also when a
    // check has failed and left the function early.
    void cleanup() { PlatformFlags::setAndroid(false); }

    void remoteConnectsAndStops()
    {
        PhonePathFixture phone;
        const QString problem = phone.start(true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ControllerFixture& fixture = phone.fixture();
        AppController& c = phone.controller();
        HttpTarget& check = phone.check();
        VpnServiceStandin& service = phone.service();

        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        QmlMessages messages;
        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nTvHomePage { animated: false }\n", QSize(1920, 1080),
            { { "controller", QVariant::fromValue(&c) } }));
        // Key events go to the item with active focus, which needs an active window. Both calls
        // come before the first key, and the power button is expected to take the focus.
        scene.window()->requestActivate();
        scene.root()->forceActiveFocus();
        QQuickItem* power = findItem(scene.root(), "tvPowerButton");
        VORN_TRY_VERIFY(power->hasActiveFocus());

        // Left enters the list at its first row, Down moves to the next one, and Select stores it.
        // The stored id is checked before going on, so a wrong row fails here and not at the
        // connect.
        QTest::keyClick(scene.window(), Qt::Key_Left);
        QTest::keyClick(scene.window(), Qt::Key_Down);
        QTest::keyClick(scene.window(), Qt::Key_Select);
        VORN_TRY_COMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("Мой прокси")));
        QTest::keyClick(scene.window(), Qt::Key_Right);
        VORN_TRY_VERIFY(power->hasActiveFocus());
        QTest::keyClick(scene.window(), Qt::Key_Enter);
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::running, 15000);
        // A running status does not yet mean that traffic gets through. The clock moves in 500 ms
        // steps, up to 30 s, until the controller reports the tunnel as working, and the check
        // server must have been hit by then.
        QVERIFY(fixture.advanceUntil([&] { return c.tunnelOk(); }, 30s, 500ms));
        QVERIFY(check.hits() >= 1);
        QCOMPARE(findItem(scene.root(), "tvStatusText")->property("text").toString(), QStringLiteral("Подключено"));

        // The focus has stayed on the power button since the connect, so the same key now stops.
        QTest::keyClick(scene.window(), Qt::Key_Enter);
        VORN_TRY_COMPARE(c.vpn()->status(), VpnStatus::stopped);
        QVERIFY(!service.coreRun()->isRunning());
        const auto stops = fixture.host().callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("stop"));
        // Exactly one stop call must have reached the platform side, and its reason tells the TV
        // button apart from other ways of stopping.
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.first().arguments.toMap().value("why").toString(), QStringLiteral("tv power button"));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestTvEndToEnd)
#include "tst_tvendtoend.moc"
