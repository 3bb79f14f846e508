/*
 * Tests the state classes and pure functions behind the phone home without opening a window: orb
 * colours, press scale, timer line and notices, the view model fed by a controller, pull to
 * refresh, the looping backdrop and the colour sync with an Android host. Table tests carry enum
 * values as int and cast them back before calling the code. Tests that depend on time or on
 * platform calls use the fake clock and the fake host, so nothing waits on a real device.
 * Controller data is edited first and published with notify(), and only then is the model read.
 */
#include "home/homebackdrop.h"
#include "home/phonehome.h"
#include "home/statusorb.h"
#include "look/panelcolours.h"
#include "peers/eventwait.h"
#include "platform/fakehost.h"
#include "platform/platformflags.h"

#include "peers/connectfixture.h"

#include <QTest>

#include <cmath>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

Location named(const QString& name)
{
    // The config is an empty JSON object because the tests here use a location only by its name,
    // which is also the key in the ping map.
    return Location(name, nlohmann::ordered_json::object());
}

} // namespace

class TestPhoneHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test and each data row, even when a failed check returned
    // early. Without it a failure halfway through the panel colour test would leave the Android
    // flag set for whatever runs next.
    void cleanup() { PlatformFlags::setAndroid(false); }

    void orbColours_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("tappable");
        QTest::addColumn<bool>("busy");
        QTest::newRow("protected") << int(HomeStatus::protected_) << "primary" << "onPrimary" << true << false;
        QTest::newRow("connecting") << int(HomeStatus::connecting) << "primaryContainer" << "onPrimaryContainer" << true << true;
        QTest::newRow("checking") << int(HomeStatus::checking) << "primaryContainer" << "onPrimaryContainer" << true << true;
        QTest::newRow("noTraffic") << int(HomeStatus::noTraffic) << "errorContainer" << "onErrorContainer" << true << false;
        QTest::newRow("error") << int(HomeStatus::error) << "errorContainer" << "onErrorContainer" << true << false;
        QTest::newRow("noServer") << int(HomeStatus::noServer) << "surfaceContainerHigh" << "outline" << false << false;
        // Off and disconnecting share both colours and differ only in being tappable, so a change
        // to one row's colours leaves the pair distinguishable by behaviour alone.
        QTest::newRow("off") << int(HomeStatus::off) << "surfaceContainerHigh" << "primary" << true << false;
        QTest::newRow("disconnecting") << int(HomeStatus::disconnecting) << "surfaceContainerHigh" << "primary" << false << false;
    }
    void orbColours()
    {
        QFETCH(int, status);
        QFETCH(QString, fill);
        QFETCH(QString, icon);
        QFETCH(bool, tappable);
        QFETCH(bool, busy);
        StatusOrbState orb;
        orb.setStatus(HomeStatus(status));
        QCOMPARE(orb.fillRole(), fill);
        QCOMPARE(orb.iconRole(), icon);
        QCOMPARE(orb.tappable(), tappable);
        QCOMPARE(orb.busy(), busy);
        // The ring has no column of its own: it is expected for off and for no other status in the
        // table.
        QCOMPARE(orb.ring(), HomeStatus(status) == HomeStatus::off);
        QCOMPARE(orb.accessibleLabel(), homeStatusStoredWord(HomeStatus(status)));
    }

    void pressSqueezeIsClamped()
    {
        QCOMPARE(orbPressScale(0), 1.0);
        // The four values fit 1 − 0.07 p with p held between −0.2 and 1.2. So 5 counts as 1.2 and
        // gives 1 − 0.084 = 0.916, while −3 counts as −0.2 and gives 1.014; a small overshoot past
        // either end still shows.
        QVERIFY(std::abs(orbPressScale(5) - 0.916) < 1e-9);
        QVERIFY(std::abs(orbPressScale(-3) - 1.014) < 1e-9);
        QVERIFY(std::abs(orbPressScale(1) - 0.93) < 1e-9);
    }

    void cyclerLivesThroughBusyAndIsFreedLater()
    {
        FakeClock clock;
        StatusOrbState orb;
        // The clock is set before the first status, because the delayed release of the cycler is
        // timed on it. It is also declared before the orb and so outlives it.
        orb.setClock(&clock);
        orb.setStatus(HomeStatus::off);
        QVERIFY(!orb.cycler());
        orb.setStatus(HomeStatus::connecting);
        // QPointer turns null when the object is destroyed, which lets the test see the moment of
        // deletion without touching freed memory.
        QPointer<ShapeMorphAnimation> cycler = orb.cycler();
        QVERIFY(cycler);
        // Going from one busy status to another must keep the same animation object; a new one
        // would restart the morph.
        orb.setStatus(HomeStatus::checking);
        QCOMPARE(orb.cycler(), cycler.data());
        orb.setStatus(HomeStatus::protected_);
        QVERIFY(!orb.cycler());
        QCOMPARE(orb.retiringCycler(), cycler.data());
        // The retired cycler lives for exactly 500 ms: still there at 499, gone one millisecond
        // later. No event loop runs before the last check, so the deletion has to happen inside
        // advance().
        clock.advance(499ms);
        QVERIFY(cycler);
        clock.advance(1ms);
        QVERIFY(!cycler);
    }

    void lineAndNotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("vpn");
        QTest::addColumn<bool>("showTime");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("notice");
        QTest::newRow("off hint") << int(HomeStatus::off) << int(VpnStatus::stopped) << true << int(HomeLine::hint) << "";
        QTest::newRow("no server hint") << int(HomeStatus::noServer) << int(VpnStatus::stopped) << true << int(HomeLine::hint) << "";
        QTest::newRow("protected timer") << int(HomeStatus::protected_) << int(VpnStatus::running) << true << int(HomeLine::timer) << "";
        QTest::newRow("checking while running") << int(HomeStatus::checking) << int(VpnStatus::running) << true << int(HomeLine::timer) << "";
        // Hiding the time leaves the line empty; it does not fall back to the hint.
        QTest::newRow("time hidden") << int(HomeStatus::protected_) << int(VpnStatus::running) << false << int(HomeLine::none) << "";
        QTest::newRow("no internet") << int(HomeStatus::noInternet) << int(VpnStatus::stopped) << true << int(HomeLine::none) << "noInternet";
        QTest::newRow("no traffic") << int(HomeStatus::noTraffic) << int(VpnStatus::running) << true << int(HomeLine::timer) << "noTraffic";
        QTest::newRow("error") << int(HomeStatus::error) << int(VpnStatus::error) << true << int(HomeLine::none) << "error";
        // The notice follows the home status and not the VPN status: a VPN error met while
        // connecting shows no error notice.
        QTest::newRow("switching") << int(HomeStatus::connecting) << int(VpnStatus::error) << true << int(HomeLine::none) << "";
    }
    void lineAndNotice()
    {
        QFETCH(int, status);
        QFETCH(int, vpn);
        QFETCH(bool, showTime);
        QFETCH(int, line);
        QFETCH(QString, notice);
        QCOMPARE(int(homeLineOf(HomeStatus(status), VpnStatus(vpn), showTime)), line);
        // The same error text is passed for each row, so the rows with an empty notice also prove
        // that a text alone does not raise one.
        QCOMPARE(homeNoticeOf(HomeStatus(status), QStringLiteral("сбой")).kind, notice);
        QCOMPARE(homeHintOf(HomeStatus::noServer), "добавьте подписку, чтобы начать");
    }

    void viewModelFollowsTheController()
    {
        ControllerFixture fixture;
        AppController& c = fixture.make();
        PhoneHomeState home;
        home.setController(&c);
        QCOMPARE(home.word(), "vorn");
        QVERIFY(!home.tappable());
        QVERIFY(!home.hasSelection());

        c.setLocations({ named("a"), named("b") });
        // The pings are written straight into the controller's map, so notify() has to follow
        // before the model is read. With 120 ms for a and 110 ms for b, b is the suggestion.
        c.pingsRef().insert("a", 120);
        c.pingsRef().insert("b", 110);
        c.notify();
        QCOMPARE(home.status(), HomeStatus::off);
        QCOMPARE(home.hint(), "нажмите, чтобы подключиться");
        QVERIFY(home.hasSuggestion());
        QCOMPARE(home.suggestionName(), "b");
        QCOMPARE(home.suggestionText(), "b · 110 мс");

        // Wave by ping: the orb's primary follows the selected location's ping.
        c.settings().setWaveByPing(true);
        c.pingsRef().insert("a", 420);
        fixture.vpn().applyStatus(QVariantMap { { "status", "running" }, { "since", fixture.clock().nowMs() } });
        c.setTunnelOk(true);
        c.notify();
        QCOMPARE(home.status(), HomeStatus::protected_);
        // Compared with the model's own error colour instead of a fixed value, so the check holds
        // when the palette changes. The 420 ms ping of a is what selects it.
        QCOMPARE(home.wavePrimary(), home.property("errorColor").value<QColor>());
        QCOMPARE(home.lineName(), "timer");
        // With no reading for the selected location the wave colour becomes an invalid QColor, not
        // the last colour used.
        c.pingsRef().remove("a");
        c.notify();
        QVERIFY(!home.wavePrimary().isValid());
    }

    void pullToRefreshStates()
    {
        PullToRefreshState pull;
        bool refreshed = false;
        // This coroutine never suspends and a QCoro task starts running at once, so it has
        // finished by the time released() returns. That is why the status can be compared with
        // "done" without waiting.
        pull.setRefresh([&refreshed]() -> QCoro::Task<> {
            refreshed = true;
            co_return;
        });
        QCOMPARE(pull.spinnerScale(), 0.0);
        pull.dragged(40);
        QCOMPARE(pull.statusName(), "dragging");
        pull.dragged(120);
        QCOMPARE(pull.statusName(), "armed");
        QCOMPARE(pull.spinnerScale(), 0.85);
        pull.released();
        QVERIFY(refreshed);
        QCOMPARE(pull.statusName(), "done");
        pull.settled();
        QCOMPARE(pull.statusName(), "idle");
        // A pull of 30 does not arm, so letting go cancels it. The earlier settled() matters: it
        // brings the state back to idle before the second pull.
        pull.dragged(30);
        pull.released();
        QCOMPARE(pull.statusName(), "cancelled");
    }

    void backdropLoops()
    {
        const QSizeF area(412, 915);
        for (int i = 0; i < kHomeBackdropShapes; ++i) {
            const BackdropShapePlace a = homeBackdropShape(i, area, 0);
            const BackdropShapePlace b = homeBackdropShape(i, area, 60);
            QVERIFY(QLineF(a.centre, b.centre).length() < 1e-9);
            // Rotations are compared modulo a full turn, so a shape that has made whole turns in
            // 60 counts as back in place: 0.3 and 0.3 + 2π differ by 0 here.
            QVERIFY(std::abs(std::remainder(a.rotation - b.rotation, 2 * M_PI)) < 1e-9);
        }
        const BackdropShapePlace first = homeBackdropShape(0, area, 0);
        QCOMPARE(first.size, 108.0);
        // For this area the centre is x = 412 × 0.06 = 24.72 and y = 91.5 + 12 = 103.5.
        QVERIFY(QLineF(first.centre, QPointF(412 * 0.06, 915 * 0.10 + 12)).length() < 1e-9);
        QVERIFY(std::abs(homeBackdropGlowOpacity(1, 0) - 0.05) < 1e-9);
        QVERIFY(std::abs(homeBackdropGlowOpacity(0, 1) - 0.1) < 1e-9);
    }

    void panelColoursSentOncePerScheme()
    {
        PlatformFlags::setAndroid(true);
        FakeHost host;
        host.setAnswer("vorn/vpn", "widgetTheme", QVariant(true));
        PanelColourSync sync;
        sync.setHost(&host);
        ColorScheme scheme;
        scheme[ColorRole::primary] = 0xFF006874;
        scheme[ColorRole::onPrimary] = 0xFFFFFFFF;
        QVERIFY(sync.sync(scheme));
        QVERIFY(!sync.sync(scheme));
        // The host call is waited for instead of read at once. A count of one also shows that the
        // repeated sync of an equal scheme sent nothing.
        VORN_TRY_COMPARE(host.callsTo("vorn/vpn", "widgetTheme").size(), 1);
        const QVariantMap sent = host.callsTo("vorn/vpn", "widgetTheme").first().arguments.toMap();
        QCOMPARE(sent.size(), 12);
        // Read as 64-bit values because an opaque ARGB colour such as 0xFF006874 is larger than a
        // signed 32-bit int can hold.
        QCOMPARE(sent.value("on_bg").toLongLong(), 0xFF006874LL);
        // The derived colours keep the RGB of their role and replace the alpha byte: 0x1F is about
        // 12 %, 0xCC is 80 % and 0x2E is about 18 %.
        QCOMPARE(sent.value("off_decor").toLongLong(), 0x1F006874LL);
        QCOMPARE(sent.value("on_fg2").toLongLong(), 0xCCFFFFFFLL);
        QCOMPARE(sent.value("on_decor").toLongLong(), 0x2EFFFFFFLL);
        scheme[ColorRole::primary] = 0xFF00FF00;
        QVERIFY(sync.sync(scheme));
        VORN_TRY_COMPARE(host.callsTo("vorn/vpn", "widgetTheme").size(), 2);
        // A failing host changes nothing here.
        host.clearAnswer("vorn/vpn", "widgetTheme");
        scheme[ColorRole::primary] = 0xFF0000FF;
        // True means that a new scheme was taken for sending, not that the host accepted it.
        QVERIFY(sync.sync(scheme));
        // Lets the event loop deliver the failed reply while the host and the sync object are
        // still alive.
        QTest::qWait(10);

        PlatformFlags::setAndroid(false);
        // The colour is new again, so the false below comes from the platform flag and not from
        // the check for an unchanged scheme.
        scheme[ColorRole::primary] = 0xFF123456;
        QVERIFY(!sync.sync(scheme));
    }
};

QTEST_GUILESS_MAIN(TestPhoneHome)
#include "tst_phonehome.moc"
