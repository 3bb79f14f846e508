#include "peers/connectfixture.h"
#include "peers/shellfakes.h"

#include "desktop/desktopshellstate.h"
#include "desktop/menubarmenu.h"
#include "desktop/windowcontroller.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

QStringList labels(const QList<TrayMenuItem>& items)
{
    QStringList out;
    for (const TrayMenuItem& item : items)
        out << (item.kind == TrayMenuItem::Kind::separator ? QStringLiteral("—") : item.label);
    return out;
}

} // namespace

class TestWindowController : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<FakeWindowControl> m_window;
    std::unique_ptr<FakeMenuBarIcon> m_icon;
    std::unique_ptr<WindowController> m_controller;
    QList<int> m_exits;

    SettingsStore& settings() { return m_fixture->controller().settings(); }

    WindowController& setUp(bool launchedByAgent = false)
    {
        m_controller = std::make_unique<WindowController>(&m_fixture->clock(), &m_fixture->host());
        m_controller->setExitFunction([this](int code) { m_exits << code; });
        QCoro::waitFor(m_controller->setUp(&settings(), m_window.get(), m_icon.get(), launchedByAgent));
        return *m_controller;
    }

private Q_SLOTS:
    void init()
    {
        PlatformFlags::setAndroid(false);
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_window = std::make_unique<FakeWindowControl>();
        m_icon = std::make_unique<FakeMenuBarIcon>();
        m_exits.clear();
    }
    void cleanup()
    {
        m_controller.reset();
        m_icon.reset();
        m_window.reset();
        m_fixture.reset();
        qunsetenv("VORN_AUTOSTART");
    }

    void setUpPreparesWindowAndIcon()
    {
        setUp();
        QVERIFY(m_window->preventClose);
        QCOMPARE(m_window->minimumSize, QSizeF(820, 560));
        QCOMPARE(m_icon->icons, QStringList { WindowController::kIconOff });
        QCOMPARE(m_icon->toolTip, QStringLiteral("vorn"));
        QCOMPARE(labels(m_icon->menus.last()),
            (QStringList {
                QStringLiteral("Показать окно vorn"), QStringLiteral("—"), QStringLiteral("Выйти из vorn") }));
        QVERIFY(m_controller->visible());
    }

    void failingIconIsLoggedAndWindowWorks()
    {
        m_icon->failing = true;
        setUp();
        QCOMPARE(m_fixture->journal(QStringLiteral("Window")),
            QStringList { QStringLiteral("menu bar icon failed: no tray") });
        QVERIFY(m_window->preventClose);
    }

    void restoreFrame_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<bool>("warned");
        const QRectF untouched(100, 80, 1000, 700);
        QTest::newRow("too small") << R"({"x":10,"y":20,"w":700,"h":900,"maximized":true})" << QStringList {}
                                   << untouched << false;
        QTest::newRow("minimum accepted") << R"({"x":10.0,"y":20.0,"w":820.0,"h":560.0,"maximized":false})"
                                          << QStringList { "setFrame" } << QRectF(10, 20, 820, 560) << false;
        QTest::newRow("far left keeps only the size")
            << R"({"x":-12000,"y":20,"w":900,"h":600})" << QStringList { "setSize" } << QRectF(100, 80, 900, 600)
            << false;
        QTest::newRow("maximised") << R"({"x":10,"y":20,"w":900,"h":600,"maximized":true})"
                                   << QStringList { "setFrame", "maximize" } << QRectF(10, 20, 900, 600) << false;
        QTest::newRow("width as text") << R"({"x":10,"y":20,"w":"900","h":600})" << QStringList {} << untouched << true;
        QTest::newRow("not an object") << R"([1,2,3])" << QStringList {} << untouched << false;
        QTest::newRow("malformed") << R"({"x":10,"y":20,"w":900,)" << QStringList {} << untouched << true;
    }
    void restoreFrame()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, calls);
        QFETCH(QRectF, frame);
        QFETCH(bool, warned);
        settings().store()->setString(QStringLiteral("vorn_window_bounds"), stored);
        setUp();
        QCOMPARE(m_window->calls, calls);
        QCOMPARE(m_window->currentFrame, frame);
        const QStringList lines = m_fixture->journal(QStringLiteral("Window"));
        QCOMPARE(!lines.isEmpty() && lines.first().startsWith(QStringLiteral("could not restore the window frame: ")),
            warned);
    }

    void frameIsSavedOnce600msAfterTheLastMove()
    {
        setUp();
        m_window->currentFrame = QRectF(5, 6, 900, 640);
        Q_EMIT m_window->moved();
        m_fixture->clock().advance(400ms);
        Q_EMIT m_window->resized();
        m_fixture->clock().advance(500ms);
        QVERIFY(!settings().windowBounds());
        m_fixture->clock().advance(100ms);
        QCOMPARE(QString::fromStdString(settings().windowBounds()->dump()),
            QStringLiteral(R"({"x":5.0,"y":6.0,"w":900.0,"h":640.0,"maximized":false})"));
    }

    void maximisingKeepsTheEarlierFrame()
    {
        settings().setWindowBounds(json::parse(R"({"x":1.0,"y":2.0,"w":900.0,"h":600.0})"));
        setUp();
        m_window->maximized = true;
        m_window->currentFrame = QRectF(0, 0, 1920, 1080);
        Q_EMIT m_window->maximizedChanged(true);
        m_fixture->clock().advance(600ms);
        QCOMPARE(QString::fromStdString(settings().windowBounds()->dump()),
            QStringLiteral(R"({"x":1.0,"y":2.0,"w":900.0,"h":600.0,"maximized":true})"));
        m_window->maximized = false;
        m_window->currentFrame = QRectF(30, 40, 900, 600);
        Q_EMIT m_window->maximizedChanged(false);
        m_fixture->clock().advance(600ms);
        QCOMPARE(QString::fromStdString(settings().windowBounds()->dump()),
            QStringLiteral(R"({"x":30.0,"y":40.0,"w":900.0,"h":600.0,"maximized":false})"));
    }

    void closeHidesWhileMinimisingToTray_data()
    {
        QTest::addColumn<std::optional<bool>>("minimize");
        QTest::addColumn<bool>("quits");
        QTest::newRow("unset") << std::optional<bool>() << false;
        QTest::newRow("on") << std::optional<bool>(true) << false;
        QTest::newRow("off") << std::optional<bool>(false) << true;
    }
    void closeHidesWhileMinimisingToTray()
    {
        QFETCH(std::optional<bool>, minimize);
        QFETCH(bool, quits);
        if (minimize)
            settings().setMinimizeToTray(*minimize);
        RecordingDriver& driver = m_fixture->useRecordingDriver();
        m_fixture->vpn().applyStatus(QVariantMap { { QStringLiteral("status"), QStringLiteral("running") } });
        auto& controller = setUp();
        DesktopShellState state(m_fixture->controller(), controller, *new GlobalHotkeys(&m_fixture->host(), this),
            LoginAgent(QDir::tempPath()), &m_fixture->clock());
        state.initState();
        Q_EMIT m_window->closeRequested();
        QCoreApplication::processEvents();
        QCOMPARE(m_exits, quits ? QList<int> { 0 } : QList<int> {});
        QCOMPARE(driver.stops, quits ? QStringList { QStringLiteral("quit") } : QStringList {});
        QCOMPARE(m_window->shown, false);
        QCOMPARE(controller.visible(), quits); // quitting leaves the notifier alone
        QCOMPARE(m_icon->removed, quits);
        QVERIFY(settings().windowBounds()); // saved on the way out
        state.dispose();
    }

    void twoQuitsStopTheTunnelOnce()
    {
        auto& controller = setUp();
        int stops = 0;
        controller.onQuit = [&]() -> QCoro::Task<> {
            ++stops;
            co_await m_fixture->clock().sleep(10ms);
        };
        auto first = controller.quit();
        auto second = controller.quit();
        m_fixture->clock().advance(20ms);
        QCOMPARE(stops, 1);
        QCOMPARE(m_exits, QList<int> { 0 });
        Q_EMIT m_window->closeRequested(); // ignored once quitting
        QCOMPARE(m_exits, QList<int> { 0 });
    }

    void toggleRestoresMinimisedWindow()
    {
        auto& controller = setUp();
        m_window->minimized = true;
        QCoro::waitFor(controller.toggleWindow());
        QVERIFY(m_window->shown);
        QVERIFY(!m_window->minimized);
        QCoro::waitFor(controller.toggleWindow());
        QVERIFY(!m_window->shown);
        QVERIFY(!controller.visible());
        Q_EMIT m_window->focused();
        QVERIFY(controller.visible());
    }

    void withoutTrayTheWindowStaysReachable()
    {
        m_icon->tray = false;
        settings().setAutostartInTray(true);
        auto& controller = setUp(true);
        QVERIFY(controller.visible()); // a login start into the tray shows it
        QVERIFY(!m_window->calls.contains(QStringLiteral("hide")));
        QCoro::waitFor(controller.toggleWindow());
        QVERIFY(controller.visible());
        QVERIFY(!m_window->calls.contains(QStringLiteral("hide")));
        Q_EMIT m_window->closeRequested(); // quits instead of hiding
        QTRY_COMPARE(m_exits, QList<int> { 0 });
    }

    void loginAgentStartHidesTheWindow_data()
    {
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("login start into the tray") << true << true << true;
        QTest::newRow("login start with the window") << true << false << false;
        QTest::newRow("started by the user") << false << true << false;
    }
    void loginAgentStartHidesTheWindow()
    {
        QFETCH(bool, launched);
        QFETCH(bool, inTray);
        QFETCH(bool, hidden);
        settings().setAutostartInTray(inTray);
        auto& controller = setUp(launched);
        QCOMPARE(controller.visible(), !hidden);
        QCOMPARE(m_window->calls.contains(QStringLiteral("hide")), hidden);
        QCOMPARE(m_icon->icons.size(), 1); // the icon is there as usual
    }

    void lifecycleQuitRequested()
    {
        setUp();
        QCoro::waitFor(
            m_fixture->host().callApplication(QStringLiteral("vorn/macos_lifecycle"), QStringLiteral("other")));
        QVERIFY(m_exits.isEmpty());
        QCoro::waitFor(
            m_fixture->host().callApplication(QStringLiteral("vorn/macos_lifecycle"), QStringLiteral("quitRequested")));
        QCOMPARE(m_exits, QList<int> { 0 });
    }

    void menuItemsPerStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("withLocations");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("toggleEnabled");
        const QString show = QStringLiteral("Показать окно vorn");
        const QString quit = QStringLiteral("Выйти из vorn");
        QTest::newRow("stopped") << "stopped" << true
                                 << QStringList { "Не подключено", "—", "Подключить", "Локация", "—", show, "—", quit }
                                 << true;
        QTest::newRow("starting") << "starting" << true
                                  << QStringList { "Подключаемся…", "—", "…", "Локация", "—", show, "—", quit }
                                  << false;
        QTest::newRow("running") << "running" << true
                                 << QStringList { "Подключено · Берлин", "—", "Отключить", "Локация", "—", show, "—",
                                        quit }
                                 << true;
        QTest::newRow("stopping") << "stopping" << true
                                  << QStringList { "Отключаемся…", "—", "…", "Локация", "—", show, "—", quit } << false;
        QTest::newRow("error without locations")
            << "error" << false << QStringList { "Ошибка подключения", "—", "Подключить", "—", show, "—", quit }
            << true;
    }
    void menuItemsPerStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, withLocations);
        QFETCH(QStringList, expected);
        QFETCH(bool, toggleEnabled);
        auto& controller = setUp();
        AppController& app = m_fixture->controller();
        if (withLocations) {
            app.setLocations(
                { Location(QStringLiteral("de"), json::object(), std::nullopt, std::nullopt, QStringLiteral("Берлин")),
                    Location(QStringLiteral("fi"), json::object()) });
            app.settings().setSelectedLocation(QStringLiteral("de"));
        }
        DesktopShellState state(app, controller, *new GlobalHotkeys(&m_fixture->host(), this),
            LoginAgent(QDir::tempPath()), &m_fixture->clock());
        state.seams().countryCode = [](const Location& l) { return std::optional<QString>(l.name()); };
        state.initState();
        m_fixture->vpn().applyStatus(QVariantMap { { QStringLiteral("status"), status } });
        QCoreApplication::processEvents();
        const QList<TrayMenuItem> menu = m_icon->menus.last();
        QCOMPARE(labels(menu), expected);
        QCOMPARE(menu[2].key, std::optional<QString>(QStringLiteral("toggle")));
        QCOMPARE(!menu[2].disabled, toggleEnabled);
        QVERIFY(menu[0].disabled);
        QCOMPARE(m_icon->icons.last(), status == u"running" ? WindowController::kIconOn : WindowController::kIconOff);
        if (withLocations) {
            const QList<TrayMenuItem>& entries = menu[3].children;
            QCOMPARE(entries.size(), 2);
            QCOMPARE(entries[0].label, QStringLiteral("🇩🇪 Берлин"));
            QCOMPARE(entries[0].key, std::optional<QString>(QStringLiteral("location:de")));
            QVERIFY(entries[0].checked);
            QCOMPARE(entries[1].label, QStringLiteral("🇫🇮 fi"));
            QVERIFY(!entries[1].checked);
        }
        // A change the menu does not show makes no native call.
        const int menus = m_icon->menus.size();
        const int icons = m_icon->icons.size();
        app.notify();
        QCoreApplication::processEvents();
        QCOMPARE(m_icon->menus.size(), menus);
        QCOMPARE(m_icon->icons.size(), icons);
        state.dispose();
    }

    void menuItemActions()
    {
        auto& controller = setUp();
        QStringList seen;
        controller.onToggle = [&] { seen << QStringLiteral("toggle"); };
        controller.onSelectLocation = [&](const QString& name) { seen << name; };
        m_icon->click(QStringLiteral("toggle"));
        m_icon->click(QStringLiteral("location:Нью-Йорк"));
        m_icon->click(QString());
        m_icon->click(QStringLiteral("unknown"));
        QCOMPARE(seen, (QStringList { QStringLiteral("toggle"), QStringLiteral("Нью-Йорк") }));
        m_icon->press(Qt::RightButton);
        m_icon->press(Qt::LeftButton);
        QCOMPARE(m_icon->popUps, 1);
        QCoro::waitFor(controller.hideToTray());
        m_icon->click(QStringLiteral("show"));
        QVERIFY(m_window->shown);
        m_icon->click(QStringLiteral("quit"));
        QCOMPARE(m_exits, QList<int> { 0 });
    }

    void flagEmoji_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("flag");
        QTest::newRow("lower case") << "de"
                                    << "🇩🇪";
        QTest::newRow("with region") << "gb-eng"
                                     << "🇬🇧";
        QTest::newRow("three letters") << "deu"
                                       << "";
        QTest::newRow("digits") << "d1"
                                << "";
    }
    void flagEmoji()
    {
        QFETCH(QString, code);
        QFETCH(QString, flag);
        QCOMPARE(flagEmojiForCode(code).value_or(QString()), flag);
        QCOMPARE(trayLocationLabel(code, QStringLiteral("X")), flag.isEmpty() ? QStringLiteral("X") : flag + " X");
    }

    void signatureFollowsLabels()
    {
        TrayMenuState a { QStringLiteral("Не подключено"), false, false, { { "de", "Берлин" } }, std::nullopt };
        TrayMenuState b = a;
        b.locations[0].second = QStringLiteral("Мюнхен");
        QVERIFY(traySignature(a) != traySignature(b));
        QCOMPARE(traySignature(a),
            QStringLiteral("Не подключено\x01"
                           "false\x01"
                           "false\x01null\x01"
                           "de=Берлин"));
    }
};

QTEST_GUILESS_MAIN(TestWindowController)
#include "tst_windowcontroller.moc"
