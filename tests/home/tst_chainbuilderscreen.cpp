// The chain builder's page in a window offscreen over a real controller:
// both ends chosen through the sheet presenter, a chain made (a double press
// saves once), changed and deleted, pictures of each state on the desktop
// and the phone, light and dark.
#include "home/chainbuilder.h"
#include "look/sheetpresenter.h"
#include "look/theme.h"
#include "look/toast.h"
#include "peers/eventwait.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// The flag at the start is part of the location's name, so the tests look for picker tiles by the
// whole string. The list title and the diagram's end show the name without it.
const QString kBerlin = QStringLiteral("🇩🇪 Франкфурт");
const QString kHelsinki = QStringLiteral("🇫🇮 Хельсинки");
// Longer than an end of the diagram shows: without the flag, endName keeps the first 21 characters
// and adds three dots. The title in the chain list keeps the name whole, and makeChain compares
// both forms.
const QString kAmsterdam = QStringLiteral("🇳🇱 Амстердам — очень длинное имя сервера");

// The page as the root item, with nothing below it to return to. Tests that need the page to close
// or be removed use the stacked scene instead.
const QByteArray kScreen = "import QtQuick\nimport Vorn.Home\nChainBuilderScreen {}";
// The page on a stack of its own, as the settings pane and the phone push it.
const QByteArray kStacked = "import QtQuick\nimport QtQuick.Controls\nimport Vorn.Home\n"
                            "Item {\n"
                            "  property var controller\n"
                            "  property string editingName\n"
                            "  readonly property alias stack: stack\n"
                            "  StackView { id: stack; objectName: \"stack\"; anchors.fill: parent\n"
                            "    initialItem: Item { objectName: \"below\" } }\n"
                            "  Component.onCompleted: stack.push(\"qrc:/qt/qml/Vorn/Home/ChainBuilderScreen.qml\",\n"
                            "    { controller: controller, editingName: editingName })\n"
                            "}";

} // namespace

// Each test gets its own controller, engine and scene from init(), loads the page and drives it
// with mouse clicks. Results are read from the page's state object, the controller's settings and
// the toast. Two kinds of time are at work: the builder's delays follow the fixture's clock, which
// the tests advance by hand, while animations need real waiting.
class TestChainBuilderScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // The scene is built on this engine and its page holds the fixture's controller. Members go in
    // reverse order of declaration, so this order keeps each one alive for those that use it.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;

    AppController& c() { return m_fixture->controller(); }
    SheetPresenter* presenter() { return SheetPresenter::of(*m_engine); }
    // Searches from the window's content item, not from the loaded root, because the picker sheet
    // has to be found as well as the page.
    QQuickItem* find(const QString& name) { return findItem(m_scene->window()->contentItem(), name); }
    // Waits up to 2000 ms for the item to appear and returns null if it doesn't, so callers check
    // the result before they use it.
    QQuickItem* waitFor(const QString& name)
    {
        QQuickItem* found = nullptr;
        settleUntil(
            m_scene->window(), [&] { return (found = find(name)) != nullptr; }, 2000);
        return found;
    }
    // Presses the item's centre, mapped to the scene: in an item of 100 by 40 that is its point
    // (50, 20). A failed QVERIFY leaves this helper but not the test that called it, so the lines
    // after the call still run.
    void click(QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Looks the page up anew on each call and gives null once it has gone. Tests wait on this both
    // for the page to arrive and for its state to be readable.
    ChainBuilderState* builder()
    {
        QQuickItem* screen = find(QStringLiteral("chainBuilderScreen"));
        return screen ? screen->property("state").value<ChainBuilderState*>() : nullptr;
    }
    // Taps a step card, waits for its sheet and taps the server's tile.
    void pick(const char* card, const QString& server)
    {
        click(find(QString::fromLatin1(card)));
        QQuickItem* tile = waitFor(QStringLiteral("pickerTile_") + server);
        QVERIFY2(tile, qPrintable(server));
        settleAnimations(m_scene->window(), 420); // the sheet and its tiles have come in
        click(tile);
        // The sheet counts as closed before its picker item has necessarily left the window. Both
        // are waited for, since a remaining frame could take the next click.
        VORN_SETTLE_COMPARE(m_scene->window(), presenter()->openCount(), 0);
        VORN_SETTLE_VERIFY(m_scene->window(), !find(QStringLiteral("chainServerPicker"))); // its frame has gone
    }
    // Builds the picture's name from the current flags: "empty" on a dark phone gives
    // "empty-phone-dark". Platform and theme must therefore be set before the call.
    QString shotState(const char* state)
    {
        return QStringLiteral("%1-%2-%3")
            .arg(QString::fromLatin1(state),
                PlatformFlags::isAndroid() ? QStringLiteral("phone") : QStringLiteral("desktop"),
                Theme::of(*m_engine)->dark() ? QStringLiteral("dark") : QStringLiteral("light"));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        AppController& controller = m_fixture->make();
        m_fixture->useRecordingDriver();
        // The order matters to the tests: locations()[0] is Франкфурт and locations()[1] is
        // Хельсинки, and the saved chains are made from these two.
        controller.setLocations(
            { socksLocation(kBerlin, 1081), socksLocation(kHelsinki, 1082), socksLocation(kAmsterdam, 1083) });
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
    }
    // Takes things down in the order of their use: the window with its page, then the engine, then
    // the controller the page was bound to.
    void cleanup()
    {
        m_scene.reset();
        // Has to come before the engine is reset, because the theme is looked up through it.
        if (m_engine)
            Theme::of(*m_engine)->setThemeMode(ThemeMode::light);
        m_engine.reset();
        m_fixture.reset();
        // The platform flag is static and outlives the test. Without this line a phone row would
        // leave the next test running as a phone.
        PlatformFlags::setAndroid(false);
    }

    // Empty, both ends chosen through the presenter, during the success run
    // and after it; two quick presses save one chain.
    void makeChain_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop-light") << false << false;
        QTest::newRow("desktop-dark") << false << true;
        QTest::newRow("phone-light") << true << false;
        QTest::newRow("phone-dark") << true << true;
    }
    void makeChain()
    {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        // Set before the page is loaded, so that the page is built for the right platform from the
        // start.
        PlatformFlags::setAndroid(phone);
        m_scene->setDark(dark);
        // Created before load(), so that warnings printed while the page is being built are caught
        // too.
        QmlMessages messages;
        const QSize size = phone ? QSize(412, 915) : QSize(1280, 800);
        QVERIFY(m_scene->load(kScreen, size, { { "controller", QVariant::fromValue(&c()) } }));
        ChainBuilderState* state = builder();
        QVERIFY(state);
        QVERIFY(find("entryCard")->isVisible());
        QVERIFY(!find("chainServersNotice")->isVisible());
        // With no chains the list block takes no room. The same height is checked again once a
        // chain is listed.
        QCOMPARE(find("chainsBlock")->height(), 0.0);
        m_scene->shot(QStringLiteral("chainbuilder"), shotState("empty"), 1300);

        pick("entryCard", kBerlin);
        QCOMPARE(state->entry()->name(), kBerlin);
        // One chosen end is enough to start the flow; the exit is still empty here.
        QVERIFY(find("chainBuilderScreen")->property("flowRunning").toBool());
        // The exit picker leaves the entry out and cuts a long name.
        click(find("exitCard"));
        QVERIFY(waitFor(QStringLiteral("pickerTile_") + kHelsinki));
        QVERIFY(!find(QStringLiteral("pickerTile_") + kBerlin));
        m_scene->shot(QStringLiteral("chainbuilder"), shotState("picker"), 500);
        click(find(QStringLiteral("pickerTile_") + kAmsterdam));
        VORN_SETTLE_COMPARE(m_scene->window(), presenter()->openCount(), 0);
        VORN_SETTLE_VERIFY(m_scene->window(), !find(QStringLiteral("chainServerPicker")));
        QCOMPARE(state->exit()->name(), kAmsterdam);
        // Only the text for the diagram is cut. The exit itself keeps its full name, as the line
        // above checks.
        QCOMPARE(state->exitEnd().toMap().value("endName").toString(), QStringLiteral("Амстердам — очень дли..."));
        m_scene->shot(QStringLiteral("chainbuilder"), shotState("ends"), 700);

        // Two quick presses: one save.
        QQuickItem* press = find("createChainPress");
        click(press);
        click(press);
        // The clock hasn't moved since the first press, so the builder is still busy and the
        // second press must change nothing.
        QVERIFY(state->saving());
        QCOMPARE(c().settings().chains().size(), 1);
        QCOMPARE(c().chainLocations().size(), 1);
        // The chain is already stored, yet the page holds it back from its own list while the
        // success run plays.
        QVERIFY(state->visibleChains().isEmpty());
        QVERIFY(find("chainBuilderScreen")->property("successPlaying").toBool());
        m_scene->shot(QStringLiteral("chainbuilder"), shotState("success"), 650);

        // Ends the success period on the fixture's clock. Only after this does the builder clear
        // both ends, show the toast and reveal the chain.
        m_fixture->clock().advance(1500ms);
        VORN_TRY_VERIFY(!state->saving());
        QCOMPARE(ToastHost::of(*m_engine)->message(), QStringLiteral("Цепочка готова — она в списке серверов"));
        QVERIFY(!state->entry() && !state->exit());
        const QString chain = c().chainLocations().constFirst().name();
        QCOMPARE(state->highlightedName(), chain);
        QQuickItem* item = waitFor(QStringLiteral("chainItem_") + chain);
        QVERIFY(item);
        QVERIFY(item->property("highlighted").toBool());
        // The block unfolds with an animation, so its height is waited for rather than compared at
        // once.
        VORN_SETTLE_VERIFY(m_scene->window(), find("chainsBlock")->height() > 60);
        QCOMPARE(findItem(item, QStringLiteral("chainTitle"))->property("text").toString(),
            QStringLiteral("Франкфурт → Амстердам — очень длинное имя сервера"));
        VORN_SETTLE_VERIFY(m_scene->window(), !find("chainBuilderScreen")->property("successPlaying").toBool());
        m_scene->shot(QStringLiteral("chainbuilder"), shotState("listed"), 500);
        // Counted again after the success run, to catch a second save that arrives late.
        QCOMPARE(c().settings().chains().size(), 1);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // One usable server: the notice in place of the cards and the button.
    void tooFewServers()
    {
        QmlMessages messages;
        // Replaces the three locations from init(). A single server can't make a chain, since the
        // exit picker leaves out the server chosen as entry.
        c().setLocations({ socksLocation(kBerlin, 1081) });
        QVERIFY(m_scene->load(kScreen, QSize(412, 915), { { "controller", QVariant::fromValue(&c()) } }));
        QVERIFY(find("chainServersNotice")->isVisible());
        QVERIFY(!find("entryCard")->isVisible());
        QVERIFY(!find("createChainButton")->isVisible());
        m_scene->shot(QStringLiteral("chainbuilder"), QStringLiteral("notice-phone-light"), 1300);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // Changing the selected chain: the page starts from its ends, closes
    // itself after the save with "Цепочка изменена", and the changed chain
    // is the selected location.
    void changeSelectedChain()
    {
        QmlMessages messages;
        const Location old = awaitTask(c().saveChain(c().locations()[0], c().locations()[1]));
        // The chain has to be the selected location before the page opens; otherwise the last
        // check could not show that the selection moves to the changed chain.
        awaitTask(c().selectLocation(old));
        // The stacked scene is needed here, because the page closes itself by going back to the
        // item below it.
        QVERIFY(m_scene->load(kStacked, QSize(1280, 800),
            { { "controller", QVariant::fromValue(&c()) }, { "editingName", old.name() } }));
        VORN_TRY_VERIFY(builder());
        ChainBuilderState* state = builder();
        QCOMPARE(state->entry()->name(), kBerlin);
        QCOMPARE(state->exit()->name(), kHelsinki);
        settleAnimations(m_scene->window(), 400);
        auto* stack = m_scene->root()->property("stack").value<QQuickItem*>();
        // While the push is still running the page is moving, and a click aimed at a card's centre
        // could miss it.
        VORN_SETTLE_VERIFY(m_scene->window(), !stack->property("busy").toBool());
        pick("exitCard", kAmsterdam);
        click(find("createChainPress"));
        m_fixture->clock().advance(1500ms);
        VORN_TRY_COMPARE(ToastHost::of(*m_engine)->message(), QStringLiteral("Цепочка изменена"));
        // Depth 1 means that only the initial item is left, so the page has closed itself.
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 1);
        QCOMPARE(c().chainLocations().size(), 1);
        const QString changed = c().chainLocations().constFirst().name();
        // A chain's name changes with its ends, and the selection is stored by that name. Keeping
        // the old one would leave it pointing at a chain that is no longer there.
        QVERIFY(changed != old.name());
        QCOMPARE(c().settings().selectedLocationId(), std::optional<QString>(changed));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // The page goes while its picker is open: the sheet goes with it, and
    // nothing waits on the gone page.
    void pageGoneWhilePicking()
    {
        QmlMessages messages;
        QVERIFY(m_scene->load(kStacked, QSize(412, 915), { { "controller", QVariant::fromValue(&c()) } }));
        auto* stack = m_scene->root()->property("stack").value<QQuickItem*>();
        VORN_TRY_VERIFY(builder());
        VORN_SETTLE_VERIFY(m_scene->window(), !stack->property("busy").toBool());
        settleAnimations(m_scene->window(), 400);
        click(find("entryCard"));
        QVERIFY(waitFor(QStringLiteral("pickerTile_") + kBerlin));
        // A QPointer turns null when its object is destroyed, which makes the end of the page's
        // state visible without touching a dead object.
        QPointer<ChainBuilderState> state(builder());
        // Empties the whole stack, the page included, without going through the page's back button
        // or closing the sheet first.
        QVERIFY(QMetaObject::invokeMethod(stack, "clear"));
        VORN_TRY_VERIFY(!state);
        VORN_TRY_COMPARE(presenter()->openCount(), 0);
        VORN_TRY_VERIFY(!find(QStringLiteral("chainServerPicker")));
        QVERIFY(c().chainLocations().isEmpty());
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // The delete button folds the item at once; the removal comes 320 ms later.
    void deleteFromList()
    {
        QmlMessages messages;
        // Saved before the page is loaded, so the item is in the list from the start and doesn't
        // come in as a new one.
        const Location chain = awaitTask(c().saveChain(c().locations()[0], c().locations()[1]));
        QVERIFY(m_scene->load(kScreen, QSize(1280, 800), { { "controller", QVariant::fromValue(&c()) } }));
        QQuickItem* item = waitFor(QStringLiteral("chainItem_") + chain.name());
        QVERIFY(item);
        settleAnimations(m_scene->window(), 600);
        click(findItem(item, QStringLiteral("deleteChain")));
        QVERIFY(builder()->deleting().contains(chain.name()));
        VORN_SETTLE_COMPARE(m_scene->window(), item->height(), 0.0);
        // Folding is only the look of it. The chain stays in the controller until the delay has
        // run out on the fixture's clock.
        QCOMPARE(c().chainLocations().size(), 1);
        m_fixture->clock().advance(320ms);
        VORN_TRY_VERIFY(c().chainLocations().isEmpty());
        VORN_TRY_COMPARE(ToastHost::of(*m_engine)->message(), QStringLiteral("Цепочка удалена"));
        VORN_SETTLE_COMPARE(m_scene->window(), find("chainsBlock")->height(), 0.0);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestChainBuilderScreen)
#include "tst_chainbuilderscreen.moc"
