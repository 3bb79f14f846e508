// Every screen from every place a user opens it, in the running
// application's root window, offscreen, on the desktop, phone and TV
// layouts: the home buttons, each row of a location's action sheet, each
// entry of the command palette, each row and section of the settings window
// or tab, the menu-bar menu's entries. Each opened page is left again by its
// own ways back; any QML warning, a page without a way back or a press that
// changes nothing in the window fails.
#include "core/appcontroller.h"
#include "core/rootlinks.h"
#include "core/vpnconnection.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "measure/screens/speedtestengine.h"
#include "platform/platformflags.h"
#include "settings/commandpalette.h"
#include "settings/desktopsettingshub.h"
#include "settings/desktopsettingsscreenstate.h"
#include "shell/navigation.h"
#include "store/settingsstore.h"

#include "peers/appwindow.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"
#include "peers/shellfakes.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// The offscreen platform opens no links and raises no window: it says so
// (and the application says it in a toast). Those lines are the platform's,
// not a screen's.
bool isPlatformLine(const QString& line)
{
    return line.startsWith(QLatin1String("This plugin does not support"));
}

} // namespace

class TestScreenReach : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<AppWindow> m_app;
    std::unique_ptr<QmlMessages> m_messages;

    AppController& c() { return m_fixture->controller(); }
    QQuickItem* item(const QString& name) { return m_app->item(name); }
    void tap(const QString& name) { m_app->tap(name); }
    void press(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) { m_app->press(target, button); }
    void settle(int ms = 400) { settleAnimations(m_app->window(), ms); }
    int depthOf(const QString& stackName)
    {
        QQuickItem* stack = item(stackName);
        return stack ? stack->property("depth").toInt() : 0;
    }
    ToastHost* toasts() { return ToastHost::of(m_app->engine()); }
    SheetPresenter* sheets() { return SheetPresenter::of(m_app->engine()); }
    bool openWindow(QSize size)
    {
        m_app = std::make_unique<AppWindow>();
        return m_app->open(c(), &m_fixture->clock(), m_fixture->host(), size);
    }
    // Fails on what QML printed since the last look.
    void noWarnings(const QString& where)
    {
        QStringList lines = m_messages->take();
        lines.removeIf(isPlatformLine);
        QVERIFY2(lines.isEmpty(), qPrintable(where + u'\n' + lines.join(u'\n')));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_app->window(), Qt::Key(key), modifiers);
    }
    QQuickItem* locationRow(const char* type, const QString& name)
    {
        return m_app->shownItem([&](QQuickItem* it) {
            return QByteArray(it->metaObject()->className()).startsWith(type)
                && it->property("name").toString() == name;
        });
    }
    // A page opened through a frame or a stack shows its content: the
    // screen's own item is there and was given the controller.
    void pageShown(const QString& screen)
    {
        QQuickItem* page = nullptr;
        VORN_TRY_VERIFY2((page = item(screen)), qPrintable(screen));
        QCOMPARE(page->property("controller").value<AppController*>(), &c());
        QVERIFY2(page->width() > 100 && page->height() > 100, qPrintable(screen));
    }

    // What a press can change that the user sees.
    struct Footprint {
        int pages = 0;
        int pane = 0;
        int toasts = 0;
        int sheets = 0;
        std::optional<QString> selected;
        bool tun = false;
        bool pinging = false;
        VpnStatus status = VpnStatus::stopped;
        bool palette = false;
        bool dialog = false;
        bool operator==(const Footprint&) const = default;
    };
    std::unique_ptr<QSignalSpy> m_toastSpy;
    Footprint footprint()
    {
        return { depthOf(QStringLiteral("pageStack")), depthOf(QStringLiteral("settingsPaneStack")),
            int(m_toastSpy->count()), sheets()->openCount(), c().settings().selectedLocationId(),
            c().settings().desktopTunMode(), !c().pinging().isEmpty(), c().vpn()->status(),
            item(QStringLiteral("commandPalette")) != nullptr, item(QStringLiteral("renameDialog")) != nullptr };
    }
    // Back on the desktop home: pages closed through their back buttons,
    // sheets dismissed, a run stopped.
    void desktopHome()
    {
        sheets()->dismissAll();
        VORN_SETTLE_COMPARE(m_app->window(), sheets()->openCount(), 0);
        if (item(QStringLiteral("commandPalette")))
            key(Qt::Key_Escape);
        VORN_TRY_VERIFY(!item(QStringLiteral("commandPalette")));
        for (int i = 0; i < 4 && depthOf(QStringLiteral("pageStack")) > 1; ++i) {
            settle();
            const int depth = depthOf(QStringLiteral("pageStack"));
            if (QQuickItem* back = item(QStringLiteral("settingsWindowBack")))
                press(back);
            else if (QQuickItem* frameBack = item(QStringLiteral("backButton")))
                press(frameBack);
            else
                QFAIL("a page without a way back");
            VORN_TRY_COMPARE(depthOf(QStringLiteral("pageStack")), depth - 1);
        }
        settle();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_messages = std::make_unique<QmlMessages>();
    }
    void cleanup()
    {
        m_toastSpy.reset();
        m_app.reset();
        m_fixture.reset();
        m_messages.reset();
        PlatformFlags::setAndroid(false);
    }

    // The desktop window: the list bar's globe, every row of a location's
    // action sheet, every settings row of every section, every palette
    // entry, the menu-bar menu's entries.
    void desktop()
    {
        PlatformFlags::setAndroid(false);
        m_fixture->make();
        m_fixture->useRecordingDriver();
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), 1082) });
        QCoro::waitFor(c().setAdvancedMode(true));
        QVERIFY(openWindow(QSize(1280, 800)));
        m_toastSpy = std::make_unique<QSignalSpy>(toasts(), &ToastHost::toastChanged);
        settle(600);
        noWarnings(QStringLiteral("start"));

        // The list bar's globe: the services check with its content.
        tap(QStringLiteral("servicesButton"));
        pageShown(QStringLiteral("servicesCheckScreen"));
        settle();
        noWarnings(QStringLiteral("services check from the list bar"));
        desktopHome();

        // Each row of a subscription location's action sheet.
        const QString name = QStringLiteral("🇩🇪 Франкфурт");
        const QList<std::pair<QString, QString>> rows { { QStringLiteral("services"),
                                                            QStringLiteral("servicesCheckScreen") },
            { QStringLiteral("speed"), QStringLiteral("speedTestScreen") }, { QStringLiteral("config"), QString() },
            { QStringLiteral("rename"), QString() }, { QStringLiteral("ping"), QString() },
            { QStringLiteral("pin"), QString() } };
        for (const auto& [action, screen] : rows) {
            QQuickItem* row = nullptr;
            VORN_TRY_VERIFY((row = locationRow("DesktopLocationRow", name)));
            press(row, Qt::RightButton);
            VORN_TRY_VERIFY(item(QStringLiteral("locationActionsSheet")));
            settle();
            const Footprint before = footprint();
            const bool pinned = c().isPinned(c().locations().constFirst());
            tap(QStringLiteral("action_") + action);
            if (!screen.isEmpty())
                pageShown(screen);
            if (action == u"pin")
                VORN_TRY_COMPARE(c().isPinned(c().locations().constFirst()), !pinned);
            else
                VORN_TRY_VERIFY2(!(footprint() == before), qPrintable(action));
            settle();
            if (action == u"rename") {
                tap(QStringLiteral("renameCancel"));
                VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("renameDialog")));
            }
            noWarnings(QStringLiteral("action sheet row ") + action);
            desktopHome();
        }
        QVERIFY(m_fixture->advanceUntil([&] { return c().pinging().isEmpty(); }, 120s, 500ms));

        // The settings window: every section from the sidebar, every link row.
        QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "openSettingsPage", Q_ARG(QVariant, QVariant()),
            Q_ARG(QVariant, QVariant()));
        VORN_TRY_VERIFY(item(QStringLiteral("desktopSettingsScreen")));
        settle(600);
        auto* state
            = item(QStringLiteral("desktopSettingsScreen"))->property("state").value<DesktopSettingsScreenState*>();
        QVERIFY(state);
        const QVariantList sections = state->sections();
        QString supportSaid;
        QVERIFY(!sections.isEmpty());
        for (int s = 0; s < sections.size(); ++s) {
            const QString section = QString::number(sections[s].toMap().value(QStringLiteral("section")).toInt());
            tap(QStringLiteral("navItem_") + section);
            VORN_TRY_COMPARE(state->currentSection(), s);
            for (const QVariant& block : state->sectionBody(s)) {
                for (const QVariant& value : block.toMap().value(QStringLiteral("rows")).toList()) {
                    const QVariantMap row = value.toMap();
                    if (row.value(QStringLiteral("kind")).toString() != u"link")
                        continue;
                    const QString key = row.value(QStringLiteral("key")).toString();
                    settle();
                    const Footprint before = footprint();
                    tap(QStringLiteral("row_") + key);
                    VORN_TRY_VERIFY2(!(footprint() == before), qPrintable(QStringLiteral("settings row ") + key));
                    settle();
                    if (key == u"support")
                        supportSaid = toasts()->message();
                    noWarnings(QStringLiteral("settings row ") + key);
                    if (depthOf(QStringLiteral("settingsPaneStack")) > 1) {
                        QQuickItem* back = nullptr;
                        VORN_TRY_VERIFY2(
                            (back = item(QStringLiteral("settingsBack"))) || (back = item(QStringLiteral("pageBack"))),
                            qPrintable(QStringLiteral("no way back from settings row ") + key));
                        press(back);
                        VORN_TRY_COMPARE(depthOf(QStringLiteral("settingsPaneStack")), 1);
                    }
                    sheets()->dismissAll();
                    VORN_SETTLE_COMPARE(m_app->window(), sheets()->openCount(), 0);
                }
            }
        }
        // "Поддержка" without a subscription and without a browser says so.
        QCOMPARE(supportSaid, QStringLiteral("Не удалось открыть Telegram"));
        desktopHome();

        // Every palette entry, chosen by a click on its row.
        QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "openCommandPalette");
        VORN_TRY_VERIFY(item(QStringLiteral("commandPalette")));
        const int entries
            = item(QStringLiteral("commandPalette"))->property("state").value<CommandPaletteState*>()->results().size();
        QVERIFY(entries > 6);
        key(Qt::Key_Escape);
        VORN_TRY_VERIFY(!item(QStringLiteral("commandPalette")));
        for (int i = 0; i < entries; ++i) {
            settle();
            const Footprint before = footprint();
            QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "openCommandPalette");
            VORN_TRY_VERIFY(item(QStringLiteral("paletteRow_") + QString::number(i)));
            settle();
            const QVariantMap chosen = item(QStringLiteral("commandPalette"))
                                           ->property("state")
                                           .value<CommandPaletteState*>()
                                           ->results()
                                           .at(i)
                                           .toMap();
            tap(QStringLiteral("paletteRow_") + QString::number(i));
            VORN_TRY_VERIFY(!item(QStringLiteral("commandPalette")));
            const QString what = QStringLiteral("palette entry ") + chosen.value(QStringLiteral("title")).toString();
            // A location connects through itself: already chosen and on its
            // way, it is what the window shows.
            const auto connectsThere = [&] {
                return chosen.value(QStringLiteral("isLocation")).toBool() && c().vpn()->status() != VpnStatus::stopped
                    && c().selectedLocation()
                    && c().selectedLocation()->name().endsWith(chosen.value(QStringLiteral("title")).toString());
            };
            VORN_TRY_VERIFY2(!(footprint() == before) || connectsThere(), qPrintable(what));
            settle();
            noWarnings(what);
            desktopHome();
        }

        // The menu-bar menu: a location, the window.
        auto* icon = static_cast<FakeMenuBarIcon*>(m_app->shell().icon());
        QVERIFY(icon && !icon->menus.isEmpty());
        icon->click(QStringLiteral("location:") + QStringLiteral("🇫🇮 Хельсинки"));
        VORN_TRY_COMPARE(c().settings().selectedLocationId(), std::optional<QString>(QStringLiteral("🇫🇮 Хельсинки")));
        icon->click(QStringLiteral("show"));
        settle();
        noWarnings(QStringLiteral("menu-bar menu"));
    }

    // The phone: the speed test from the home tab and every way back from
    // it, "Начать" without a network, every tile of the settings tab.
    void phone()
    {
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081) });
        QVERIFY(openWindow(QSize(412, 915)));
        m_toastSpy = std::make_unique<QSignalSpy>(toasts(), &ToastHost::toastChanged);
        VORN_TRY_VERIFY(item(QStringLiteral("phoneShell")));
        settle(600);
        noWarnings(QStringLiteral("start"));

        const auto openSpeedTest = [&] {
            tap(QStringLiteral("speedTestButton"));
            tap(QStringLiteral("chooser_here"));
            pageShown(QStringLiteral("speedTestScreen"));
            settle(600);
            QVERIFY(item(QStringLiteral("pageBack")));
        };
        const auto closed = [&](const char* how) {
            VORN_TRY_VERIFY2(!item(QStringLiteral("speedTestScreen")), how);
            settle(600);
        };
        // The chooser's first row with neither the application nor a browser
        // here says so.
        int shown = int(m_toastSpy->count());
        tap(QStringLiteral("speedTestButton"));
        tap(QStringLiteral("chooser_app"));
        VORN_TRY_VERIFY(m_toastSpy->count() > shown);
        QCOMPARE(toasts()->message(), QStringLiteral("Не удалось открыть ссылку"));
        VORN_SETTLE_COMPARE(m_app->window(), sheets()->openCount(), 0);
        VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("chooser_app")));
        settle(600);
        noWarnings(QStringLiteral("speed test chooser"));

        // Its own back button, the back key, Esc, Backspace, Alt+Left and a
        // swipe from the left edge.
        openSpeedTest();
        tap(QStringLiteral("pageBack"));
        closed("back button");
        for (const auto& [keyCode, modifiers, how] :
            { std::tuple { int(Qt::Key_Back), Qt::KeyboardModifiers(), "back key" },
                std::tuple { int(Qt::Key_Escape), Qt::KeyboardModifiers(), "Esc" },
                std::tuple { int(Qt::Key_Backspace), Qt::KeyboardModifiers(), "Backspace" },
                std::tuple { int(Qt::Key_Left), Qt::KeyboardModifiers(Qt::AltModifier), "Alt+Left" } }) {
            openSpeedTest();
            key(keyCode, modifiers);
            closed(how);
        }
        openSpeedTest();
        QPoint at(4, 400);
        QTest::mousePress(m_app->window(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 10; ++i) {
            at.rx() += 20;
            QTest::mouseMove(m_app->window(), at, 16);
        }
        QTest::mouseRelease(m_app->window(), Qt::LeftButton, {}, at);
        closed("edge swipe");
        noWarnings(QStringLiteral("speed test ways back"));

        // The picker's action sheet: the services check and the speed test,
        // each left by the back key.
        for (const auto& [action, screen] :
            { std::pair { "services", "servicesCheckScreen" }, std::pair { "speed", "speedTestScreen" } }) {
            tap(QStringLiteral("locationCard"));
            QQuickItem* tile = nullptr;
            VORN_TRY_VERIFY((tile = locationRow("LocationTile", QStringLiteral("🇩🇪 Франкфурт"))));
            settle();
            QVERIFY(QMetaObject::invokeMethod(tile, "longPressed"));
            VORN_TRY_VERIFY(item(QStringLiteral("locationActionsSheet")));
            settle();
            tap(QStringLiteral("action_") + QString::fromLatin1(action));
            pageShown(QString::fromLatin1(screen));
            VORN_SETTLE_COMPARE(m_app->window(), sheets()->openCount(), 0);
            QVERIFY(item(QStringLiteral("pageBack")));
            noWarnings(QString::fromLatin1(action));
            settle(600);
            key(Qt::Key_Back);
            VORN_TRY_VERIFY2(!item(QString::fromLatin1(screen)), action);
            settle(600);
        }

        // "Начать" with nothing reachable says so: through a location whose
        // proxy does not answer, and without one (no network).
        openSpeedTest();
        shown = int(m_toastSpy->count());
        tap(QStringLiteral("mainButton"));
        QVERIFY(m_fixture->advanceUntil([&] { return m_toastSpy->count() > shown; }, 120s, 500ms));
        QCOMPARE(toasts()->message(), QStringLiteral("Не удалось подключиться к серверу Франкфурт"));
        key(Qt::Key_Escape);
        closed("Esc after the failed test");
        c().setLocations({});
        openSpeedTest();
        auto* test = item(QStringLiteral("speedTestScreen"))->property("state").value<SpeedTestScreenState*>();
        QVERIFY(test);
        QTcpServer closedPort;
        QVERIFY(closedPort.listen(QHostAddress::LocalHost));
        const quint16 port = closedPort.serverPort();
        closedPort.close();
        test->origins() = { QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("127.0.0.1"), port };
        shown = int(m_toastSpy->count());
        tap(QStringLiteral("mainButton"));
        QVERIFY(m_fixture->advanceUntil([&] { return m_toastSpy->count() > shown; }, 120s, 500ms));
        QCOMPARE(toasts()->message(), QStringLiteral("Не удалось провести тест — проверь подключение"));
        VORN_TRY_COMPARE(test->property("phase").toString(), QStringLiteral("idle"));
        key(Qt::Key_Escape);
        closed("Esc after the failed test");
        noWarnings(QStringLiteral("speed test offline"));

        // The launcher shortcut the host passes on, wired as main() does:
        // "connect" starts the tunnel.
        m_app->shell().mainShell()->selectTab(2);
        settle(600);
        m_fixture->host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("prepare"), QVariant(true));
        m_fixture->host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("start"), QVariant(true));
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081) });
        QQmlEngine* engine = &m_app->engine();
        MainShellState* tabs = m_app->shell().mainShell();
        RootLinks links(c(), m_fixture->host(),
            RootLinks::Ui { [engine](const QString& text) { ToastHost::of(*engine)->showToast(text); },
                [tabs] { tabs->selectTab(0); } });
        links.initState();
        awaitTask(m_fixture->host().callApplication(
            QStringLiteral("vorn/links"), QStringLiteral("shortcut"), QStringLiteral("connect")));
        VORN_TRY_VERIFY(!m_fixture->host().callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("start")).isEmpty());
        noWarnings(QStringLiteral("links"));

        // Every tile of the settings tab that opens something.
        m_app->shell().mainShell()->selectTab(2);
        VORN_TRY_VERIFY(item(QStringLiteral("settingsTab")));
        settle(600);
        for (const char* tile : { "appearanceTile", "journalTile", "permissionsTile", "chainTile", "routingTile",
                 "splitTile", "allSettingsTile", "botTile", "supportTile", "websiteTile", "systemLockTile" }) {
            settle(400);
            const int toastsBefore = int(m_toastSpy->count());
            QQuickItem* target = m_app->itemToTap(QString::fromLatin1(tile));
            if (!target)
                continue; // shown only in another mode
            press(target);
            VORN_TRY_VERIFY2(item(QStringLiteral("settingsBack")) || m_toastSpy->count() > toastsBefore
                    || !m_fixture->host().calls().isEmpty(),
                tile);
            settle(600);
            noWarnings(QString::fromLatin1(tile));
            if (item(QStringLiteral("settingsBack"))) {
                key(Qt::Key_Escape);
                VORN_TRY_VERIFY2(!item(QStringLiteral("settingsBack")), tile);
            }
        }
    }

    // The TV: the settings from the home page, left by the remote's back key.
    void tv()
    {
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        c().setTv(true);
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081) });
        QVERIFY(openWindow(QSize(1600, 1000)));
        VORN_TRY_VERIFY(item(QStringLiteral("tvShell")));
        settle(600);
        noWarnings(QStringLiteral("start"));
        tap(QStringLiteral("tvSettings"));
        VORN_TRY_VERIFY(item(QStringLiteral("settingsTab")));
        settle(600);
        noWarnings(QStringLiteral("TV settings"));
        key(Qt::Key_Back);
        VORN_TRY_VERIFY(!item(QStringLiteral("settingsTab")));
        QVERIFY(item(QStringLiteral("tvHomePage")));
        noWarnings(QStringLiteral("TV back"));
    }
};

QTEST_MAIN(TestScreenReach)
#include "tst_screenreach.moc"
