/*
 * Drives the desktop shell's state and its QML window against fakes for the VPN driver, the host
 * and the menu bar icon. Before each test a fixture, a window controller, hot keys and a shell
 * state are built over one controller. The table and action tests feed in a status, locations or
 * pings, trigger an action, then read the driver's recorded starts and stops, the toasts and the
 * settings. The two window tests drop that state and build a whole DesktopShell with a QML engine
 * instead, then click and type in the real window.
 */
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/shellfakes.h"

#include "store/settingsstore.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"
#include "look/uiscale.h"
#include "shell/desktopshell.h"
#include "desktop/desktopshellstate.h"
#include "desktop/standinhotkeys.h"
#include "desktop/windowcontroller.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// Only the name differs between the locations made here. The tests also use that name as the id:
// selecting "B" is checked as a selectedLocationId of "B".
Location shellLocation(const QString& name)
{
    return Location(name, nlohmann::ordered_json::parse(R"({"outbounds": [
        {"tag": "proxy", "protocol": "socks", "settings": {"address": "127.0.0.1", "port": 1080},
         "streamSettings": {"network": "tcp", "security": "none"}},
        {"tag": "direct", "protocol": "freedom"}]})"));
}

// Walks the visual tree: delegates need not be QObject children of the window.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    // A null root falls out here as null, so callers check a single result for both a missing root
    // and a missing item. The root itself is tested before its children.
    if (!root || root->objectName() == name)
        return root;
    // Depth first in child order: with two items of the same name, the one in the earlier branch
    // is returned.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QVariantMap status(const QString& word)
{
    return { { QStringLiteral("status"), word } };
}

} // namespace

class TestDesktopShell : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // Borrowed from m_fixture and fetched again in init() for each test; it dangles once cleanup()
    // has reset the fixture.
    RecordingDriver* m_driver = nullptr;
    std::unique_ptr<WindowController> m_window;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<DesktopShellState> m_state;
    // The texts in the order shown, so a test can compare the whole list and catch an extra toast
    // as well as a missing one.
    QStringList m_toasts;
    // Lives as long as the test object, so the tests share one folder for their LoginAgent, while
    // the members above are rebuilt for each test.
    QTemporaryDir m_dir;

    AppController& controller() { return m_fixture->controller(); }

private Q_SLOTS:
    void init()
    {
        // The flag is static and outlives a test, so the desktop value is set before anything that
        // could read it is built.
        PlatformFlags::setAndroid(false);
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        // Replaces the driver before the state exists, so that every start and stop the state
        // causes is recorded.
        m_driver = &m_fixture->useRecordingDriver();
        m_window = std::make_unique<WindowController>(&m_fixture->clock(), &m_fixture->host());
        m_hotkeys = std::make_unique<GlobalHotkeys>(&m_fixture->host());
        // Takes the controller, the window and the hot keys by reference, so these must exist
        // first and outlive it.
        m_state = std::make_unique<DesktopShellState>(
            controller(), *m_window, *m_hotkeys, LoginAgent(m_dir.path()), &m_fixture->clock());
        m_toasts.clear();
        // Installed before initState(), so a toast raised while the state starts up would be
        // recorded too.
        m_state->setToastFunction([this](const QString& text) { m_toasts << text; });
        m_state->initState();
    }
    void cleanup()
    {
        // The reverse of the order in init(): the state goes before the objects it refers to, and
        // the fixture, which owns the controller, clock and host, goes last. Resetting an already
        // empty pointer does nothing, so tests may drop m_state early.
        m_state.reset();
        m_hotkeys.reset();
        m_window.reset();
        m_fixture.reset();
    }

    void toggleConnection_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("withLocation");
        // The exact list of stop reasons the driver must have recorded; a user's toggle arrives as
        // "toggle".
        QTest::addColumn<QStringList>("stops");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QStringList>("toasts");
        // The one status where the toggle must leave the driver alone in both directions: no stop,
        // no start, no toast.
        QTest::newRow("stopping does nothing") << "stopping" << true << QStringList {} << 0 << QStringList {};
        QTest::newRow("running stops") << "running" << true << QStringList { "toggle" } << 0 << QStringList {};
        QTest::newRow("starting stops") << "starting" << true << QStringList { "toggle" } << 0 << QStringList {};
        QTest::newRow("stopped connects") << "stopped" << true << QStringList {} << 1 << QStringList {};
        QTest::newRow("error connects") << "error" << true << QStringList {} << 1 << QStringList {};
        // The same status as "stopped connects", but with nothing to connect to: the start count
        // stays 0 and the toast asks for a location instead.
        QTest::newRow("no location") << "stopped" << false << QStringList {} << 0
                                     << QStringList { "Сначала выберите локацию" };
    }
    void toggleConnection()
    {
        QFETCH(QString, status);
        QFETCH(bool, withLocation);
        QFETCH(QStringList, stops);
        QFETCH(int, starts);
        QFETCH(QStringList, toasts);
        if (withLocation)
            controller().setLocations({ shellLocation(QStringLiteral("Рига")) });
        // QFETCH has declared a local named status, which hides the helper; the leading :: reaches
        // the function.
        m_fixture->vpn().applyStatus(::status(status));
        // Through the menu item, as the user reaches it.
        m_window->onTrayMenuItem(QStringLiteral("toggle"));
        // Lets work queued by the menu item run before the recorded calls are read.
        QCoreApplication::processEvents();
        QCOMPARE(m_driver->stops, stops);
        QCOMPARE(m_driver->starts.size(), starts);
        QCOMPARE(m_toasts, toasts);
    }

    void hotkeyTogglesTheConnection()
    {
        controller().setLocations({ shellLocation(QStringLiteral("Рига")) });
        // Prepares the fake host's reply to the registration, which the next line waits for.
        m_fixture->host().setAnswer(QStringLiteral("vorn_vpn_channel"), QStringLiteral("setGlobalHotkeys"), QVariant());
        QCoro::waitFor(m_hotkeys->registerMap({ { "toggleConnection", "f8" } }));
        // Plays the host's side: the press is reported to the application by action name, not by
        // key, so "toggleConnection" has to match the name registered above.
        QCoro::waitFor(m_fixture->host().callApplication(QStringLiteral("vorn_vpn_channel"),
            QStringLiteral("onHotkeyPressed"), QVariantMap { { "action", "toggleConnection" } }));
        QCoreApplication::processEvents();
        QCOMPARE(m_driver->starts.size(), 1);
    }

    void bestPing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QList<int>>("pings"); // -1: none
        QTest::addColumn<QString>("best");
        QTest::newRow("smallest") << "tcp" << QList<int> { 80, 30, 50 } << "B";
        // B and C both have 30 and A has 40; B wins because it stands before C in the location
        // list.
        QTest::newRow("tie goes to the earlier") << "tcp" << QList<int> { 40, 30, 30 } << "B";
        QTest::newRow("zero and none do not count") << "tcp" << QList<int> { 0, -1, 0 } << "";
        // The same pings as in the first row, where B wins; under the speed method they must give
        // no best location.
        QTest::newRow("speed method") << "speed" << QList<int> { 80, 30, 50 } << "";
    }
    void bestPing()
    {
        QFETCH(QString, method);
        QFETCH(QList<int>, pings);
        QFETCH(QString, best);
        controller().setLocations({ shellLocation("A"), shellLocation("B"), shellLocation("C") });
        controller().settings().setPingMethod(method);
        const QStringList names { "A", "B", "C" };
        // A -1 is stored as an entry without a value, while 0 is stored as a real number, so the
        // third row covers both kinds of unusable result.
        for (int i = 0; i < 3; ++i)
            controller().pingsRef().insert(names[i], pings[i] < 0 ? std::nullopt : std::optional<int>(pings[i]));
        const auto found = m_state->bestPingLocation();
        // No location becomes an empty string here, which is what the rows without a winner
        // expect.
        QCOMPARE(found ? found->name() : QString(), best);
        // The hot key must agree with the lookup above: it either selects that same location or,
        // when there is none, explains why in a toast.
        QCoro::waitFor(m_state->runHotkeyAction(HotkeyAction::bestPingServer));
        if (best.isEmpty()) {
            QCOMPARE(m_toasts, QStringList { QStringLiteral("Нет результатов пинга, сначала запустите проверку") });
        } else {
            QCOMPARE(controller().settings().selectedLocationId(), std::optional<QString>(best));
            QVERIFY(m_driver->starts.isEmpty()); // selects without connecting
        }
    }

    void namedLocation()
    {
        controller().setLocations({ shellLocation("A"), shellLocation("B") });
        controller().settings().setSelectedLocation(QStringLiteral("A"));
        // Applied straight to the VPN state without the driver, so m_driver->starts counts only
        // what the calls below cause.
        m_fixture->vpn().applyStatus(status(QStringLiteral("running")));
        QCoro::waitFor(m_state->connectNamedLocation(QStringLiteral("A"))); // the running one again
        QCoro::waitFor(m_state->connectNamedLocation(QStringLiteral("gone")));
        QVERIFY(m_driver->starts.isEmpty());
        // B is known and differs from the running A, so this call both moves the selection and
        // starts the driver once.
        QCoro::waitFor(m_state->connectNamedLocation(QStringLiteral("B")));
        QCOMPARE(controller().settings().selectedLocationId(), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(m_driver->starts.size(), 1); // reconnected to B
    }

    void pasteAddsProxiesAndSaysSo()
    {
        // The name after # is part of the link and must be kept in the stored string.
        QGuiApplication::clipboard()->setText(QStringLiteral("socks5://h.example:1080#Дом"));
        QCoro::waitFor(m_state->pasteClipboard());
        QCOMPARE(controller().settings().proxies(), QStringList { QStringLiteral("socks5://h.example:1080#Дом") });
        // The same clipboard again: the duplicate gets its own toast, so the list holds exactly
        // two texts at the check below.
        QCoro::waitFor(m_state->pasteClipboard());
        QCOMPARE(
            m_toasts, (QStringList { QStringLiteral("Прокси добавлен"), QStringLiteral("Этот прокси уже добавлен") }));
        QGuiApplication::clipboard()->setText(QStringLiteral("просто текст"));
        QCoro::waitFor(m_state->pasteClipboard());
        QCOMPARE(m_toasts.last(), QStringLiteral("В буфере нет ссылки на подписку или прокси"));
    }

    void disposedStateShowsNothing()
    {
        m_state->dispose();
        // On a stopped connection without a location a live state would answer this with a toast,
        // as the "no location" row shows, so an empty list means that dispose() silenced it.
        QCoro::waitFor(m_state->toggleConnection());
        QVERIFY(m_toasts.isEmpty());
        // The window and the hot keys outlive the state in cleanup(), so a callback left in them
        // could call into a destroyed object.
        QVERIFY(!m_window->onToggle);
        QVERIFY(!m_hotkeys->hasActionHandler());
    }

    // The desktop window as the application shows it, rendered offscreen.
    void desktopWindowScreenshot()
    {
        // DesktopShell brings its own state, window controller and hot keys over the same
        // controller and host, so the one from init() is dropped first.
        m_state.reset();
        controller().setLocations({ shellLocation(QStringLiteral("Рига")) });
        DesktopShell::Options options { LoginAgent(m_dir.path()), false, std::make_unique<FakeMenuBarIcon>() };
        DesktopShell shell(controller(), &m_fixture->clock(), &m_fixture->host(), std::move(options));
        // The options, and the icon with them, have been moved into the shell, which owns the
        // icon; this is a borrowed pointer. The cast holds because the options above were given a
        // FakeMenuBarIcon.
        auto* icon = static_cast<FakeMenuBarIcon*>(shell.icon());
        // Set before the engine loads anything, so warnings from loading the QML fail the test
        // too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/"))); // any QML warning
        // Declared after the shell, so it is destroyed first: its QML objects hold pointers to the
        // shell and the controller.
        QQmlApplicationEngine engine;
        prepareQmlEngine(engine);
        // Must come before load(), since initial properties are applied while the root object is
        // being created.
        engine.setInitialProperties({ { QStringLiteral("controller"), QVariant::fromValue(&controller()) },
            { QStringLiteral("shell"), QVariant::fromValue(&shell) } });
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vorn/Shell/MainShell.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QCoro::waitFor(shell.setUp(window));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->minimumSize(), QSize(820, 560));
        VORN_TRY_VERIFY(!icon->menus.isEmpty() && icon->menus.last().size() > 3); // the first-frame menu
        QTest::qWait(300);
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        const QString dir = qEnvironmentVariable("VORN_SHOT_DIR", QDir::tempPath());
        image.save(QDir(dir).filePath(QStringLiteral("desktop_shell.png")));

        auto* home = window->findChild<QQuickItem*>(QStringLiteral("desktopHomePage"));
        QVERIFY(home);
        auto* stack = window->findChild<QQuickItem*>(QStringLiteral("pageStack"));
        QVERIFY(stack);
        QCOMPARE(stack->property("depth").toInt(), 1);
        auto* desktop = window->findChild<QQuickItem*>(QStringLiteral("desktopShell"));
        // Untyped parameters of a QML function are QVariant to the meta-object system, so both
        // arguments are passed as QVariant for the call to be matched.
        QMetaObject::invokeMethod(desktop, "openSettingsPage", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QString()));
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 2);
        QVERIFY(shell.state()->pageAbove());
        QMetaObject::invokeMethod(desktop, "goBack");
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 1);
        // Going back keeps the closed settings page as one history entry, and goForward() opens it
        // again: the depth runs 1, 2, 1, 2.
        QCOMPARE(shell.history()->size(), 1);
        shell.history()->goForward(); // the mouse's forward button
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 2);
        QVERIFY(window->findChild<QQuickItem*>(QStringLiteral("desktopSettingsScreen")));

        // The screens the start does not show are loaded when first opened,
        // with what they need from the window.
        QMetaObject::invokeMethod(desktop, "openSubscriptionPage");
        // Three, because the settings page reopened by goForward() is still underneath; going back
        // therefore returns to 2, not 1.
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 3);
        auto* subscription = window->findChild<QQuickItem*>(QStringLiteral("subscriptionPage"));
        QVERIFY(subscription);
        QCOMPARE(subscription->property("controller").value<QObject*>(), &controller());
        QMetaObject::invokeMethod(desktop, "goBack");
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 2);
        // ⌘K's hooks are the one window's: a layout made twice left them unset.
        auto& seams = shell.state()->seams();
        QVERIFY(seams.openCommandPalette && seams.closeCommandPalette);
        // The second round shows that closing the palette leaves both hooks usable and that it can
        // be opened afresh.
        for (int round = 0; round < 2; ++round) {
            seams.openCommandPalette();
            VORN_TRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("commandPalette")));
            QVERIFY(shell.state()->pageAbove());
            seams.closeCommandPalette();
            VORN_TRY_VERIFY(!window->findChild<QQuickItem*>(QStringLiteral("commandPalette")));
        }

        // The hot-key editor records a combination typed in the window.
        QMetaObject::invokeMethod(desktop, "openHotkeysScreen");
        VORN_TRY_VERIFY(window->findChild<QQuickItem*>(QStringLiteral("hotkeysScreen")));
        auto* field = findItem(window->contentItem(), QStringLiteral("keyField_toggleWindow"));
        QVERIFY(field);
        VORN_TRY_VERIFY(!stack->property("busy").toBool()); // the page has come in, however slow the build
        // The click needs window coordinates, so a point just inside the field's top left corner
        // is mapped to the scene first.
        QTest::mouseClick(window, Qt::LeftButton, {}, field->mapToScene(QPointF(8, 8)).toPoint());
        VORN_TRY_VERIFY(shell.hotkeys()->recordingActive());
        QTest::keyClick(window, Qt::Key_A); // no modifier: the hint, still recording
        QVERIFY(shell.hotkeys()->recordingActive());
        // The same key with a modifier completes the combination, which ends the recording and is
        // stored as "shift+keyA".
        QTest::keyClick(window, Qt::Key_A, Qt::ShiftModifier);
        VORN_TRY_VERIFY(!shell.hotkeys()->recordingActive());
        QCOMPARE(controller().settings().hotkeys().value("toggleWindow"), QStringLiteral("shift+keyA"));
        window->grabWindow().save(QDir(dir).filePath(QStringLiteral("hotkeys_screen.png")));

        // A bound key pressed in the window reaches the action through the
        // host's stand-in.
        StandInHotkeys standIn(m_fixture->host());
        controller().settings().setHotkeys({ { "toggleConnection", "f8" } });
        QCoro::waitFor(shell.hotkeys()->registerMap(controller().settings().hotkeys()));
        QCOMPARE(standIn.bindings().size(), 1);
        QTest::keyClick(window, Qt::Key_F8);
        // Nothing earlier in this test starts the driver, so the one start comes from F8.
        VORN_TRY_COMPARE(m_driver->starts.size(), 1);

        // Closing hides while minimising to the menu bar is on.
        window->close();
        VORN_TRY_VERIFY(!window->isVisible());
        QVERIFY(!shell.windowController()->visible());
    }

    // The phone layout: a tap on a tab two away jumps, a neighbour slides.
    void phoneTabs()
    {
        m_state.reset();
        // Set before the shell is built, so that it chooses the phone layout.
        PlatformFlags::setAndroid(true);
        // A failed QVERIFY returns from the function at once; the destructor restores the flag on
        // that path too. Being declared before the shell and the engine, it runs after both are
        // gone.
        struct Restore {
            ~Restore() { PlatformFlags::setAndroid(false); }
        } restore;
        DesktopShell shell(controller(), &m_fixture->clock(), &m_fixture->host(),
            DesktopShell::Options { LoginAgent(m_dir.path()), false, nullptr });
        QQmlApplicationEngine engine;
        prepareQmlEngine(engine);
        engine.setInitialProperties({ { QStringLiteral("controller"), QVariant::fromValue(&controller()) },
            { QStringLiteral("shell"), QVariant::fromValue(&shell) } });
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vorn/Shell/MainShell.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        window->resize(400, 800);
        QCoro::waitFor(shell.setUp(window));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(shell.layoutName(), QStringLiteral("phone"));
        auto* pages = findItem(window->contentItem(), QStringLiteral("tabPages"));
        auto* bar = findItem(window->contentItem(), QStringLiteral("navigationBar"));
        auto* indicator = findItem(window->contentItem(), QStringLiteral("indicator"));
        QVERIFY(pages && bar && indicator);
        QTest::qWait(100);
        // The centre of the last of three equal tabs: they span 0 to 1/3, 1/3 to 2/3 and 2/3 to 1
        // of the bar, so the third is centred at 5/6 and the second at 1/2.
        const QPoint third = bar->mapToScene(QPointF(bar->width() * 5 / 6, bar->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, third);
        QCOMPARE(shell.mainShell()->index(), 2);
        // The phone lays its pages out at 0.85 of the window: page widths are
        // fractional, the pager's offset lands on whole pixels.
        const auto onPage
            = [pages](double page) { return qAbs(pages->property("contentX").toDouble() - page * pages->width()) < 1; };
        // Checked without waiting: a jump from tab 0 to tab 2 must already have put the offset at
        // two page widths.
        QVERIFY(onPage(2)); // at once
        const QPoint second = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, second);
        QCOMPARE(shell.mainShell()->index(), 1);
        // The slide runs from two page widths down to one, so an offset above one width means it
        // has not arrived. This must be read straight after the click, before an event loop wait
        // lets the animation finish.
        QVERIFY(pages->property("contentX").toDouble() > pages->width()); // still sliding
        VORN_TRY_VERIFY(onPage(1));
        // Within a pixel as the pager's offset is (its width follows the offset).
        VORN_TRY_VERIFY(qAbs(indicator->width() - 64.0) < 0.5);
        // A new width (a rotation, or the shell rebuilt after a layout switch) keeps the tab.
        window->resize(500, 800);
        // The pager measures in units before scaling, hence the division. Waiting for the new
        // width first matters: the offset check below could otherwise pass on the old layout.
        VORN_TRY_COMPARE(pages->width(), 500.0 / kPhoneScaleFactor);
        VORN_TRY_VERIFY(onPage(1));
        window->grabWindow().save(
            QDir(qEnvironmentVariable("VORN_SHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("phone_shell.png")));
    }
};

// The clipboard and the windows need a GUI application object, which this macro creates before the
// tests run.
QTEST_MAIN(TestDesktopShell)
#include "tst_desktopshell.moc"
