// The phone path as vorn-phone runs it, offscreen: the platform flag set, the
// stand-in host's VPN service running the stand-in core on the service
// configuration. A user proxy is picked in the sheet, the orb connects, the
// health check and the traffic pass through the core and microsocks, the
// timer and strip run, and a second tap stops.
#include "core/phonecorerun.h"
#include "core/vpnservicestandin.h"
#include "home/phonehome.h"
#include "home/trafficreadouts.h"
#include "peers/eventwait.h"
#include "platform/platformflags.h"

#include "peers/phonepathfixture.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestPhoneEndToEnd : public QObject {
    Q_OBJECT

    QString textOf(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = findItem(root, name);
        return item ? item->property("text").toString() : QString();
    }
    void tap(ShotScene& scene, QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(scene.window(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    QQuickItem* tileNamed(QQuickItem* root, const QString& name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == "locationTile" && root->property("name").toString() == name && root->isVisible())
            return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = tileNamed(child, name))
                return found;
        return nullptr;
    }

private Q_SLOTS:
    void cleanup() { PlatformFlags::setAndroid(false); }

    void pickConnectCarryStop()
    {
        PhonePathFixture phone;
        const QString problem = phone.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ControllerFixture& fixture = phone.fixture();
        AppController& c = phone.controller();
        HttpTarget& check = phone.check();
        VpnServiceStandin& service = phone.service();

        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        QmlMessages messages;

        // The picker: the user proxy is chosen and the sheet asks to close.
        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nLocationPickerSheet {}\n", QSize(412, 820),
            { { "controller", QVariant::fromValue(&c) } }));
        QTest::qWait(200);
        tap(scene, tileNamed(scene.root(), QStringLiteral("Мой прокси")));
        VORN_TRY_COMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("Мой прокси")));

        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nPhoneHomePage { animated: false }\n", QSize(412, 915),
            { { "controller", QVariant::fromValue(&c) } }));
        auto* home = scene.root()->property("model").value<PhoneHomeState*>();
        QCOMPARE(home->selectedName(), QStringLiteral("Мой прокси"));
        QCOMPARE(home->word(), QStringLiteral("Не защищено"));

        tap(scene, findItem(scene.root(), "statusOrb"));
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::running, 15000);
        QVERIFY(service.coreRun()->isRunning());
        // The health check goes through the check inbound, the core and microsocks.
        QVERIFY(fixture.advanceUntil([&] { return c.tunnelOk(); }, 30s, 500ms));
        QCOMPARE(home->word(), QStringLiteral("Защищено"));
        QVERIFY(check.hits() >= 1);

        auto* strip = findItem(scene.root(), "trafficStrip")->property("model").value<TrafficStripState*>();
        QVERIFY(fixture.advanceUntil([&] { return strip->bytesMoved().has_value(); }, 20s, 1s));
        QCOMPARE(home->lineName(), QStringLiteral("timer"));
        VORN_TRY_VERIFY(textOf(scene.root(), "homeLine").contains(u':'));
        QVERIFY(fixture.advanceUntil([&] { return strip->downRate().has_value(); }, 20s, 1s));
        scene.shot(QStringLiteral("phonehome"), QStringLiteral("endtoend-protected"), 500);

        tap(scene, findItem(scene.root(), "statusOrb"));
        VORN_TRY_COMPARE(c.vpn()->status(), VpnStatus::stopped);
        QVERIFY(!service.coreRun()->isRunning());
        VORN_TRY_COMPARE(strip->totalText(), QStringLiteral("—"));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestPhoneEndToEnd)
#include "tst_phoneendtoend.moc"
