// The desktop settings window and the command palette in the real desktop
// window, offscreen: ⌘K and ⌘F by key position, search and keyboard choice,
// pictures of each section and of the palette, and a location chosen in the
// palette connecting through the stand-in core.
#include "peers/connectfixture.h"
#include "peers/desktoppathsfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"
#include "peers/qmlshots.h"
#include "peers/shellfakes.h"
#include "peers/standincore.h"

#include "base/desktoppaths.h"
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "platform/platformflags.h"
#include "settings/desktopsettingshub.h"
#include "settings/desktopsettingsscreenstate.h"
#include "shell/desktopshell.h"
#include "store/settingsstore.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// Linux reports evdev codes + 8: K is 37, F is 33.
constexpr quint32 kScanK = 37 + 8;
constexpr quint32 kScanF = 33 + 8;

// ⌘ (Qt's Control modifier, Ctrl on Linux) and a key at a position, typed
// on the Russian layout.
void commandKey(QQuickWindow* window, quint32 scanCode, const QString& text)
{
    const Qt::KeyboardModifiers command = Qt::ControlModifier;
    QKeyEvent press(QEvent::KeyPress, 0, command, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, command, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(window, &release);
}

} // namespace

class TestDesktopSettingsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<DesktopShell> m_shell;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QTemporaryDir m_dir;
    SystemClock m_systemClock;
    std::unique_ptr<QTemporaryDir> m_runDir;

    AppController& controller() { return m_fixture->controller(); }
    QQuickItem* item(const char* name) { return findItem(m_window->contentItem(), QString::fromLatin1(name)); }
    DesktopSettingsHub* hub() { return item("desktopShell")->property("settingsHub").value<DesktopSettingsHub*>(); }

    bool openWindow()
    {
        useAnimationClock();
        DesktopShell::Options options { LoginAgent(m_dir.path()), false, std::make_unique<FakeMenuBarIcon>() };
        m_shell
            = std::make_unique<DesktopShell>(controller(), &m_fixture->clock(), &m_fixture->host(), std::move(options));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareQmlEngine(*m_engine);
        m_engine->setInitialProperties({ { QStringLiteral("controller"), QVariant::fromValue(&controller()) },
            { QStringLiteral("shell"), QVariant::fromValue(m_shell.get()) } });
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vorn/Shell/MainShell.qml")));
        if (m_engine->rootObjects().isEmpty())
            return false;
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        m_window->resize(1280, 800);
        QCoro::waitFor(m_shell->setUp(m_window));
        return QTest::qWaitForWindowExposed(m_window);
    }
    QImage shot(const QString& state, int settleMs = 500)
    {
        settleAnimations(m_window, settleMs);
        const QImage image = m_window->grabWindow();
        saveCheckedShot(m_window, image, QStringLiteral("settings"), QStringLiteral("desktopsettings"), state);
        return image;
    }
    // A picture taken mid-transition on purpose: saved without the settled checks.
    void shotInMotion(const QString& state)
    {
        saveShot(m_window->grabWindow(), QStringLiteral("settings"), QStringLiteral("desktopsettings"), state);
    }
    // Latin keys one by one (the layout swap is the matcher's part).
    void typeKeys(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(m_window, *k);
    }

private Q_SLOTS:
    void init()
    {
        PlatformFlags::setAndroid(false);
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        controller().setVersion(QStringLiteral("3.4.0"));
    }
    void cleanup()
    {
        m_engine.reset();
        m_shell.reset();
        m_fixture.reset();
        Theme::of(*std::make_unique<QQmlEngine>())->setThemeMode(ThemeMode::light);
    }

    void windowAndPalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void windowAndPalette()
    {
        QFETCH(bool, dark);
        m_fixture->useRecordingDriver();
        QList<Location> locations;
        for (const char* name :
            { "🇱🇻 Рига", "🇩🇪 Франкфурт", "🇫🇮 Хельсинки", "🇳🇱 Амстердам", "🇺🇸 Нью-Йорк", "🇯🇵 Токио", "🇹🇷 Стамбул" })
            locations << socksLocation(QString::fromUtf8(name));
        controller().setLocations(locations);
        controller().pingsRef().insert(QString::fromUtf8("🇱🇻 Рига"), 38);
        controller().pingsRef().insert(QString::fromUtf8("🇩🇪 Франкфурт"), 61);
        QmlMessages messages;
        QVERIFY(openWindow());
        Theme* theme = Theme::of(*m_engine);
        theme->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        const QString tone = dark ? QStringLiteral("-dark") : QStringLiteral("-light");

        QMetaObject::invokeMethod(
            item("desktopShell"), "openSettingsPage", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
        VORN_TRY_VERIFY(item("desktopSettingsScreen"));
        auto* state = item("desktopSettingsScreen")->property("state").value<DesktopSettingsScreenState*>();
        QVERIFY(state);
        VORN_TRY_COMPARE(hub()->liveSettings(), state);
        shot(QStringLiteral("app") + tone);
        static const char* names[] = { "app", "connection", "startup", "advanced", "help" };
        for (int section = 1; section < 5; ++section) {
            state->scrollToSection(section);
            settleAnimations(m_window, 600); // the scroll
            m_fixture->clock().advance(520ms);
            QCOMPARE(state->currentSection(), section);
            shot(QString::fromLatin1(names[section]) + tone);
        }
        m_fixture->clock().advance(1500ms);
        // The help card carries the updates card once it is in the application.
        QQuickItem* updates = item("updatesCard");
        QVERIFY(updates);
        QCOMPARE(updates->property("item").value<QObject*>() != nullptr,
            DesktopSettingsHub::hasScreen(QStringLiteral("qrc:/qt/qml/Vorn/Updates/UpdatesSection.qml")));

        // An entry with a page opens it inside the pane; the window's back
        // closes that page first, then the window.
        state->revealEntry(QVariantMap { { "title", QStringLiteral("Где работают сервисы") } });
        auto* pane = item("settingsPaneStack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        QCOMPARE(item("pageStack")->property("depth").toInt(), 2);
        m_shell->history()->goForward(); // the mouse's forward button brings it back
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        // In advanced mode the routing entry opens the routing screen there.
        QCoro::waitFor(controller().setAdvancedMode(true));
        state->revealEntry(QVariantMap { { "title", QStringLiteral("Маршрутизация") } });
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        QCoro::waitFor(controller().setAdvancedMode(false));
        settleAnimations(m_window, 300);
        m_fixture->clock().advance(2000ms);
        // The appearance and journal screens open there too, and a page the
        // journal opens stays in the pane.
        state->revealEntry(QVariantMap { { "title", QStringLiteral("Оформление") } });
        VORN_TRY_VERIFY(item("appearanceScreen"));
        QCOMPARE(pane->property("depth").toInt(), 2);
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        state->revealEntry(QVariantMap { { "title", QStringLiteral("Журнал приложения") } });
        VORN_TRY_VERIFY(item("appJournalScreen"));
        const QVariantMap source { { "controller", QVariant::fromValue<QObject*>(&controller()) }, { "source", 0 } };
        QMetaObject::invokeMethod(item("appJournalScreen"), "open",
            Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Vorn/Settings/SourceJournalScreen.qml")),
            Q_ARG(QVariant, source));
        VORN_TRY_VERIFY(item("sourceJournalScreen"));
        QCOMPARE(pane->property("depth").toInt(), 3);
        QCOMPARE(item("pageStack")->property("depth").toInt(), 2);
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        m_fixture->clock().advance(2000ms);

        // ⌘F by its position, typed on the Russian layout, focuses the search.
        commandKey(m_window, kScanF, QStringLiteral("а"));
        auto* input = item("settingsSearchInput");
        VORN_TRY_VERIFY(input->hasActiveFocus());
        typeKeys("yfcnhjqrb"); // «настройки» on the wrong layout
        VORN_TRY_COMPARE(state->sidebarForm(), QStringLiteral("results"));
        QCOMPARE(state->resultEntries().first().title, QStringLiteral("Все настройки"));
        shot(QStringLiteral("search") + tone);
        QTest::keyClick(m_window, Qt::Key_Escape);
        VORN_TRY_COMPARE(input->property("text").toString(), QString());
        QTest::keyClick(m_window, Qt::Key_Escape);
        VORN_TRY_VERIFY(!input->hasActiveFocus());

        // ⌘K opens the palette over the settings window and closes it again.
        commandKey(m_window, kScanK, QStringLiteral("л"));
        VORN_TRY_VERIFY(item("commandPalette"));
        QVERIFY(hub()->paletteOpen());
        shot(QStringLiteral("palette-empty") + tone);
        typeKeys("ht;bv"); // «режим»
        VORN_TRY_VERIFY(item("paletteRow_3"));
        shot(QStringLiteral("palette-results") + tone);
        commandKey(m_window, kScanK, QStringLiteral("л"));
        VORN_TRY_VERIFY(!item("commandPalette"));
        QVERIFY(!hub()->paletteOpen());

        // A settings item chosen in the palette reveals it in the open window.
        commandKey(m_window, kScanK, QStringLiteral("л"));
        VORN_TRY_VERIFY(item("paletteQuery") && item("paletteQuery")->hasActiveFocus());
        typeKeys("hfcibhtyysq"); // «расширенный»
        QTest::keyClick(m_window, Qt::Key_Return);
        VORN_TRY_VERIFY(!item("commandPalette"));
        auto* stack = item("pageStack");
        QCOMPARE(stack->property("depth").toInt(), 2); // no second window
        VORN_TRY_COMPARE(state->highlightedSection(), int(DesktopSection::advanced));

        // The back button closes the window.
        QMetaObject::invokeMethod(item("settingsWindowBack"), "clicked");
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 1);
        VORN_TRY_VERIFY(!hub()->liveSettings());

        // The palette's "Настройки" opens the window, growing from the panel.
        commandKey(m_window, kScanK, QStringLiteral("л"));
        VORN_TRY_VERIFY(item("paletteQuery") && item("paletteQuery")->hasActiveFocus());
        typeKeys("yfcnh"); // «настр»
        QTest::keyClick(m_window, Qt::Key_Return);
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 2);
        QTest::qWait(60);
        auto* settingsPage = item("desktopSettingsScreen");
        QVERIFY(settingsPage);
        QVERIFY(settingsPage->width() < stack->width()); // still growing out of the panel
        shotInMotion(QStringLiteral("expanding") + tone);
        VORN_SETTLE_COMPARE(m_window, settingsPage->width(), stack->width()); // plain once grown
        QCOMPARE(settingsPage->x(), 0.0);
        // Going back shrinks it into the panel's rectangle as it leaves.
        QMetaObject::invokeMethod(item("desktopShell"), "goBack");
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 1);
        const QStringList warnings = messages.take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    // A location chosen in the palette connects, through the real core.
    void locationConnects()
    {
        QVERIFY2(QFileInfo(coreExecutablePath()).isExecutable(), "the stand-in core is not built");
        MicrosocksPeer socks;
        QVERIFY(socks.start(kSocksUser, kSocksPassword));
        m_runDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vs-XXXXXX"));
        DesktopPaths paths = desktopPathsUnder(m_runDir->path());
        paths.resourcesDir = QFileInfo(coreExecutablePath()).absolutePath();
        useFreeProxyPorts(paths);
        controller().vpn()->setDesktopDriver(makeDesktopCoreDriver(*controller().vpn(), &m_systemClock, paths));
        controller().setLocations({ socksLocation(QStringLiteral("Рига"), socks.port()),
            socksLocation(QStringLiteral("Осло"), socks.port()) });
        controller().settings().setDesktopMode(false);
        QVERIFY(openWindow());

        commandKey(m_window, kScanK, QStringLiteral("л"));
        VORN_TRY_VERIFY(item("paletteQuery") && item("paletteQuery")->hasActiveFocus());
        typeKeys("jckj"); // «осло»
        VORN_TRY_VERIFY(item("paletteRow_0"));
        QTest::keyClick(m_window, Qt::Key_Return);
        VORN_TRY_VERIFY_WITH_TIMEOUT(controller().vpn()->status() == VpnStatus::running, 15000);
        QCOMPARE(controller().vpn()->serverId(), std::optional<QString>(QStringLiteral("Осло")));
        QCOMPARE(controller().settings().selectedLocationId(), std::optional<QString>(QStringLiteral("Осло")));
        QCoro::waitFor(controller().vpn()->stop(QStringLiteral("test")));
    }
};

QTEST_MAIN(TestDesktopSettingsWindow)
#include "tst_desktopsettingswindow.moc"
