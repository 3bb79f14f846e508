// A chain on the paths that pick or measure a location by name, in the
// running application's root window, offscreen: on the phone the picker's
// tap, and the speed test and services check opened from the chain's action
// sheet with "Выбрать" on its card; on the TV the list's Select. The phone
// home follows the platform's reduce-motion flag as it changes.
#include "base/locations.h"
#include "look/locationdisplay.h"
#include "home/statusorb.h"
#include "look/shapemorph.h"
#include "look/sheetpresenter.h"
#include "measure/screens/servicescheckstate.h"
#include "measure/screens/speedtestengine.h"
#include "peers/eventwait.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include "peers/appwindow.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestChainWindowPaths : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<AppWindow> m_app;
    Location m_chain;

    AppController& c() { return m_fixture->controller(); }
    QQuickItem* item(const QString& name) { return m_app->item(name); }
    void tap(const QString& name) { m_app->tap(name); }
    std::optional<QString> selected() { return c().settings().selectedLocationId(); }
    QQuickItem* tile(const QString& name)
    {
        return shownItem(m_app->window()->contentItem(), [&](QQuickItem* it) {
            return it->objectName() == u"locationTile" && it->property("name").toString() == name;
        });
    }
    template <typename State> State* screenState()
    {
        State* found = nullptr;
        shownItem(m_app->window()->contentItem(), [&](QQuickItem* it) {
            if (auto* state = qobject_cast<State*>(it->property("state").value<QObject*>()))
                found = state;
            return found != nullptr;
        });
        return found;
    }
    bool start(bool tv, QSize size)
    {
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        m_fixture->useRecordingDriver();
        c().setTv(tv);
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), 1082) });
        m_chain = awaitTask(c().saveChain(c().locations()[0], c().locations()[1]));
        m_app = std::make_unique<AppWindow>();
        return m_app->open(c(), &m_fixture->clock(), m_fixture->host(), size);
    }
    // The picker from the home tab's location card, the chain's tile in it.
    QQuickItem* openPicker()
    {
        tap(QStringLiteral("locationCard"));
        QQuickItem* found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = tile(m_chain.name())) != nullptr; }, 5000))
            return nullptr;
        settleAnimations(m_app->window(), 500);
        return tile(m_chain.name());
    }
    // The chain's action sheet over the picker, then one of its actions.
    void chainAction(const QString& action)
    {
        QQuickItem* chainTile = openPicker();
        QVERIFY(chainTile);
        QVERIFY(QMetaObject::invokeMethod(chainTile, "longPressed"));
        VORN_TRY_VERIFY(item(QStringLiteral("locationActionsSheet")));
        tap(QStringLiteral("action_") + action);
        VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("locationActionsSheet")));
    }

    // What the system's back does: the page stack's top page goes.
    void back()
    {
        QQuickItem* stack
            = shownItem(m_app->window()->contentItem(), [](QQuickItem* it) { return it->inherits("QQuickStackView"); });
        QVERIFY(stack);
        QJSEngine& engine = m_app->engine();
        engine.evaluate(QStringLiteral("(function (stack) { stack.pop() })")).call({ engine.toScriptValue(stack) });
        settleAnimations(m_app->window(), 600);
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<ControllerFixture>(); }
    void cleanup()
    {
        m_app.reset();
        m_fixture.reset();
        PlatformFlags::setAndroid(false);
    }

    void phone()
    {
        QmlMessages messages;
        QVERIFY(start(false, QSize(412, 915)));
        VORN_TRY_VERIFY(item(QStringLiteral("phoneShell")));
        QCOMPARE(c().selectedLocation()->name(), c().locations()[0].name());

        // The services check from the chain's sheet checks the chain, and
        // "Выбрать" on its card selects it.
        chainAction(QStringLiteral("services"));
        ServicesCheckScreenState* services = nullptr;
        VORN_TRY_VERIFY((services = screenState<ServicesCheckScreenState>()));
        QCOMPARE(services->location()->name(), m_chain.name());
        VORN_TRY_VERIFY(services->store()->isChecking(m_chain.name()) || services->store()->hasResults(m_chain.name()));
        QQuickItem* choose = nullptr;
        VORN_TRY_VERIFY((choose = item(QStringLiteral("chooseButton"))));
        // "Выбрать" is a text button: the summary beside it keeps its words.
        QVERIFY(!item(QStringLiteral("cardSummary"))->property("truncated").toBool());
        QCOMPARE(item(QStringLiteral("check-") + m_chain.name()) != nullptr, true);
        settleAnimations(m_app->window(), 400);
        m_app->press(choose);
        VORN_TRY_COMPARE(selected(), std::optional<QString>(m_chain.name()));
        services->stop();
        back();
        VORN_TRY_VERIFY(!screenState<ServicesCheckScreenState>());

        // The speed test from the chain's sheet measures the chain.
        awaitTask(c().selectLocation(c().locations()[1]));
        settleAnimations(m_app->window(), 800); // the home's location card changes with it
        chainAction(QStringLiteral("speed"));
        SpeedTestScreenState* speed = nullptr;
        VORN_TRY_VERIFY((speed = screenState<SpeedTestScreenState>()));
        QCOMPARE(speed->location()->name(), m_chain.name());
        QCOMPARE(item(QStringLiteral("locationPill")) != nullptr, true);
        QVERIFY(speed->pillText().startsWith(locationRowTitle(m_chain)));
        back();
        VORN_TRY_VERIFY(!screenState<SpeedTestScreenState>());

        // A tap on the chain's tile selects it and closes the picker.
        QQuickItem* chainTile = openPicker();
        QVERIFY(chainTile);
        m_app->press(chainTile);
        VORN_TRY_COMPARE(selected(), std::optional<QString>(m_chain.name()));
        VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("locationPickerSheet")));

        // The orb follows the platform's reduce-motion flag.
        QQuickItem* orb = item(QStringLiteral("statusOrb"));
        QVERIFY(orb);
        auto* orbState = orb->property("model").value<StatusOrbState*>();
        QVERIFY(!orbState->reducedMotion());
        MotionPreferences::of(m_app->engine())->setAnimationsDisabled(true);
        QVERIFY(orbState->reducedMotion());
        MotionPreferences::of(m_app->engine())->setAnimationsDisabled(false);
        QVERIFY(!orbState->reducedMotion());
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    void tv()
    {
        QmlMessages messages;
        QVERIFY(start(true, QSize(1920, 1080)));
        VORN_TRY_VERIFY(item(QStringLiteral("tvHomePage")));
        m_app->window()->requestActivate();
        settleAnimations(m_app->window(), 600);
        // The remote on the list: the two locations, then the chain.
        QQuickItem* list = item(QStringLiteral("tvLocationList"));
        QVERIFY(list);
        VORN_TRY_VERIFY(item(QStringLiteral("tvRow-") + m_chain.name()));
        list->forceActiveFocus();
        VORN_TRY_VERIFY(list->hasActiveFocus());
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        QTest::keyClick(m_app->window(), Qt::Key_Down);
        QTest::keyClick(m_app->window(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        QTest::keyClick(m_app->window(), Qt::Key_Select);
        VORN_TRY_COMPARE(selected(), std::optional<QString>(m_chain.name()));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestChainWindowPaths)
#include "tst_chainwindowpaths.moc"
