/*
 * Checks the state object and the page of the TV home screen: the texts and colour roles per
 * tunnel status, the rules for the power button and for choosing a location, the toasts, and a
 * walk through the page by remote control. The state tests run the coroutines to their end with
 * QCoro::waitFor and then look at the stored settings, a toast spy or the driver that records
 * starts and stops. The page tests load the QML in a scene with the controller as its property,
 * send keys or apply tunnel statuses, and take shots. QML messages gathered on the way fail those
 * tests.
 */
#include "home/tvhome.h"

#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

Location named(const QString& name)
{
    // The empty JSON object is enough where just the name matters. The tests that reach the
    // driver's start use socksLocation() instead.
    return Location(name, nlohmann::ordered_json::object());
}

} // namespace

class TestTvHome : public QObject {
    Q_OBJECT
    std::unique_ptr<ControllerFixture> m_fixture;
    // Refers to the driver handed out by the fixture, so it is not deleted here and init() sets it
    // anew for each test.
    RecordingDriver* m_driver = nullptr;

    AppController& c() { return m_fixture->controller(); }
    void setStatus(const QString& status, const QString& server = {})
    {
        // A running tunnel is dated 61 s before the fixture's clock, which the page's timer shows
        // as 00:01:01. The other statuses carry no start time, just 0.
        m_fixture->vpn().applyStatus(QVariantMap { { "status", status }, { "server", server },
            { "since", status == "running" ? m_fixture->clock().nowMs() - 61'000 : 0 } });
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_driver = &m_fixture->useRecordingDriver();
    }
    void cleanup() { m_fixture.reset(); }

    void statusTables_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pulse");
        QTest::addColumn<QString>("fill");
        // The two passing states, starting and stopping, pulse and share one fill; stopped and
        // error look alike and differ by text.
        QTest::newRow("stopped") << int(VpnStatus::stopped) << "Не подключено" << false << "surfaceContainerHighest";
        QTest::newRow("starting") << int(VpnStatus::starting) << "Подключаемся…" << true << "primaryContainer";
        QTest::newRow("running") << int(VpnStatus::running) << "Подключено" << false << "primary";
        QTest::newRow("stopping") << int(VpnStatus::stopping) << "Отключаемся…" << true << "primaryContainer";
        QTest::newRow("error") << int(VpnStatus::error) << "Ошибка подключения" << false << "surfaceContainerHighest";
    }
    void statusTables()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, pulse);
        QFETCH(QString, fill);
        QCOMPARE(tvStatusText(VpnStatus(status)), text);
        QCOMPARE(tvPulseRuns(VpnStatus(status)), pulse);
        // Compares just the first role of the pair, the fill.
        QCOMPARE(tvPulseRoles(VpnStatus(status)).first, fill);
    }

    void pingTexts()
    {
        // The flag tells "no result yet" from "tried without an answer"; the missing value is the
        // same in both cases.
        QCOMPARE(tvPingText(false, std::nullopt), "—");
        QCOMPARE(tvPingText(true, std::nullopt), "нет ответа");
        QCOMPARE(tvPingText(true, 42), "42 мс");
        // The limits belong to the worse class: 149 is still good, 150 is already fair and 350 is
        // already an error.
        QCOMPARE(tvPingTextRole(149, false), "good");
        QCOMPARE(tvPingTextRole(150, false), "fair");
        QCOMPARE(tvPingTextRole(350, false), "error");
        QCOMPARE(tvPingTextRole(std::nullopt, false), "onSurfaceVariant");
        // With the flag set, the same scale is told by neutral roles of falling emphasis instead
        // of the good, fair and error colours.
        QCOMPARE(tvPingTextRole(100, true), "onSurface");
        QCOMPARE(tvPingTextRole(200, true), "onSurfaceVariant");
        QCOMPARE(tvPingTextRole(400, true), "outline");
    }

    void powerPerStatus()
    {
        TvHomeState tv;
        tv.setController(&c());
        QSignalSpy toasts(&tv, &TvHomeState::toastRequested);
        // The status is passed in by the caller, so the test can try each case without moving the
        // tunnel. With no locations the press ends in a toast and must not reach the driver.
        QCoro::waitFor(tv.togglePower(VpnStatus::stopped));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), "Сначала выберите локацию");
        QVERIFY(m_driver->starts.isEmpty());

        c().setLocations({ socksLocation(QStringLiteral("a")) });
        // A press while stopping is ignored: it neither starts nor stops.
        QCoro::waitFor(tv.togglePower(VpnStatus::stopping));
        QVERIFY(m_driver->starts.isEmpty() && m_driver->stops.isEmpty());
        // After an error the button connects again. No selection was stored, so the start relies
        // on the fallback location.
        QCoro::waitFor(tv.togglePower(VpnStatus::error));
        QCOMPARE(m_driver->starts.size(), 1);
        // A press during connecting cancels it; the text is the reason handed to the driver.
        QCoro::waitFor(tv.togglePower(VpnStatus::starting));
        QCOMPARE(m_driver->stops, QStringList { "tv power button" });
    }

    void selectRules()
    {
        // Nothing is stored yet, so "a" is merely the fallback selection, and choosing it must
        // still write it down.
        c().setLocations({ named("a"), named("b") });
        TvHomeState tv;
        tv.setController(&c());
        // Stopped: choosing the (fallback) selected one stores it, no connect.
        QCoro::waitFor(tv.selectLocation(named("a")));
        QCOMPARE(c().settings().selectedLocationId(), std::optional<QString>("a"));
        QVERIFY(m_driver->starts.isEmpty());
        // Running on "a": choosing "a" again does nothing.
        setStatus("running", "a");
        // Storing "b" makes a wrong write visible: if choosing the running "a" did anything, the
        // stored id would change.
        c().settings().setSelectedLocation(QStringLiteral("b"));
        QCoro::waitFor(tv.selectLocation(named("a")));
        QCOMPARE(c().settings().selectedLocationId(), std::optional<QString>("b"));
        // The tunnel carries a hidden location: the fallback is still a real choice.
        setStatus("running", "hidden");
        // The stored id matches no location, so "a" is the fallback again. The tunnel carries
        // something else, so the choice counts and is stored.
        c().settings().setSelectedLocation(QStringLiteral("gone"));
        QCoro::waitFor(tv.selectLocation(named("a")));
        QCOMPARE(c().settings().selectedLocationId(), std::optional<QString>("a"));
    }

    void refreshToastsAndChips()
    {
        int runs = 0;
        // Stands in for the real refresh: the first run ends without an error and the second
        // leaves one on the controller, so two calls cover both toasts. The counter is captured by
        // reference, so the refresh must not run after this test returns; both runs are awaited
        // here.
        c().seams().refreshSubscription = [&runs](AppController& controller, bool) -> QCoro::Task<> {
            if (++runs == 2)
                controller.setLastError(QStringLiteral("нет сети"));
            co_return;
        };
        TvHomeState tv;
        tv.setController(&c());
        // Without a subscription URL there is nothing to refresh.
        QVERIFY(!tv.canRefresh());
        c().settings().setSubscriptionUrl(QStringLiteral("https://example.invalid/sub"));
        c().notify();
        QVERIFY(tv.canRefresh());
        QSignalSpy toasts(&tv, &TvHomeState::toastRequested);
        QCoro::waitFor(tv.refreshSubscription());
        QCoro::waitFor(tv.refreshSubscription());
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts.at(0), (QVariantList { "Подписка обновлена", "success" }));
        QCOMPARE(toasts.at(1), (QVariantList { "Не удалось обновить подписку", "error" }));
    }

    void autoPingOnce()
    {
        TvHomeState tv;
        tv.setController(&c());
        QVERIFY(!tv.autoPingIfEnabled()); // off by default
        c().settings().setPingAuto(true);
        QVERIFY(!tv.autoPingIfEnabled()); // nothing to ping
        c().setLocations({ named("a") });
        // Both conditions must hold: the setting is on and there is at least one location.
        QVERIFY(tv.autoPingIfEnabled());
    }

    void remoteNavigationAndScreens()
    {
        // The order matters below: the third entry is the one that two steps down from the top
        // must reach.
        c().setLocations({ socksLocation(flaggedName("DE", "Германия")), socksLocation(flaggedName("FI", "Финляндия")),
            socksLocation(flaggedName("NL", "Нидерланды")) });
        // The rows get the three ping cases: no entry for the first, 48 ms for the second and a
        // failed ping for the third.
        c().pingsRef().insert(flaggedName("FI", "Финляндия"), 48);
        c().pingsRef().insert(flaggedName("NL", "Нидерланды"), std::nullopt);
        c().settings().setSubscriptionUrl(QStringLiteral("https://example.invalid/sub"));
        c().notify();
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        // Created before the page is loaded, so that warnings printed during loading are caught as
        // well.
        QmlMessages messages;
        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nTvHomePage { animated: false }\n", QSize(1920, 1080),
            { { "controller", QVariant::fromValue(&c()) } }));
        // Keys go to the focused item of the active window, so both the window and the page need
        // focus. Activation may arrive later, which is why the next check waits instead of
        // comparing once.
        scene.window()->requestActivate();
        scene.root()->forceActiveFocus();
        QQuickItem* power = findItem(scene.root(), "tvPowerButton");
        VORN_TRY_VERIFY(power->hasActiveFocus());
        scene.shot("tvhome", "idle-focus-button");

        // Left into the list, down to the third row, Select chooses it.
        QTest::keyClick(scene.window(), Qt::Key_Left);
        QQuickItem* list = findItem(scene.root(), "tvLocationList");
        VORN_TRY_VERIFY(list->hasActiveFocus());
        // The list starts at index 0, so two steps down give 2.
        QTest::keyClick(scene.window(), Qt::Key_Down);
        QTest::keyClick(scene.window(), Qt::Key_Down);
        VORN_TRY_COMPARE(list->property("currentIndex").toInt(), 2);
        scene.shot("tvhome", "idle-focus-card");
        QTest::keyClick(scene.window(), Qt::Key_Select);
        // The stored id is the location's full name, flag included.
        VORN_TRY_COMPARE(c().settings().selectedLocationId(), std::optional<QString>(flaggedName("NL", "Нидерланды")));

        // Across to the power button; Enter connects.
        QTest::keyClick(scene.window(), Qt::Key_Right);
        VORN_TRY_VERIFY(power->hasActiveFocus());
        QTest::keyClick(scene.window(), Qt::Key_Enter);
        VORN_TRY_COMPARE(m_driver->starts.size(), 1);

        // The recording driver just notes the start, so the tunnel's further statuses are applied
        // by hand.
        setStatus("starting");
        QCOMPARE(findItem(scene.root(), "tvStatusText")->property("text").toString(), "Подключаемся…");
        QVERIFY(findItem(scene.root(), "pulseRing")->isVisible());
        scene.shot("tvhome", "connecting");
        // The moving ring belongs to connecting and the halo to a live tunnel; the two checks make
        // sure one has given way to the other.
        setStatus("running", flaggedName("NL", "Нидерланды"));
        QVERIFY(findItem(scene.root(), "pulseHalo")->isVisible());
        QVERIFY(!findItem(scene.root(), "pulseRing")->isVisible());
        QCOMPARE(findItem(scene.root(), "tvTimer")->property("text").toString(), "00:01:01");
        scene.shot("tvhome", "connected");
        setStatus("error");
        QCOMPARE(findItem(scene.root(), "tvStatusText")->property("text").toString(), "Ошибка подключения");
        scene.shot("tvhome", "error");
        // Taken last, so a warning from any of the states above fails the test.
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // The dark theme with a list, and the empty home; a subscription with no
    // summary figures yet still says what its card is.
    void darkAndEmptyShots_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("dark") << false;
        QTest::newRow("empty dark") << true;
    }
    void darkAndEmptyShots()
    {
        QFETCH(bool, empty);
        if (!empty)
            c().setLocations(
                { socksLocation(flaggedName("DE", "Германия")), socksLocation(flaggedName("FI", "Финляндия")) });
        c().settings().setSubscriptionUrl(QStringLiteral("https://example.invalid/sub"));
        c().notify();
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        // Set before the page is loaded, so it is built in the dark theme from the start.
        scene.setDark(true);
        QmlMessages messages;
        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nTvHomePage { animated: false }\n", QSize(1920, 1080),
            { { "controller", QVariant::fromValue(&c()) } }));
        scene.window()->requestActivate();
        scene.root()->forceActiveFocus();
        scene.shot("tvhome", empty ? "empty-dark" : "idle-dark");
        if (!empty) {
            // The label may be absent or hidden; its text is compared when it is on show. No
            // summary figures were given here, so it falls back to the plain word for a
            // subscription.
            QQuickItem* card = findItem(scene.root(), "trafficCardExpiry");
            if (card && card->isVisible())
                QCOMPARE(card->property("text").toString(), QStringLiteral("подписка"));
        }
        scene.setDark(false);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestTvHome)
#include "tst_tvhome.moc"
