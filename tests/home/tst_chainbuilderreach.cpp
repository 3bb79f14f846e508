// The ways to the chain builder in the running application's root window,
// offscreen: on the desktop from a chain's action sheet in the home list
// (changed there and closed again) and from the settings window's row; on
// the phone from the settings tab's tile and from a chain's action sheet
// over the location picker.
#include "home/chainbuilder.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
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

class TestChainBuilderReach : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<AppWindow> m_app;

    AppController& c() { return m_fixture->controller(); }
    QQuickItem* item(const QString& name) { return m_app->item(name); }
    // A row or tile of the location lists, by the location's name.
    QQuickItem* locationItem(const char* type, const QString& name)
    {
        return m_app->shownItem([&](QQuickItem* it) {
            return QByteArray(it->metaObject()->className()).startsWith(type)
                && it->property("name").toString() == name;
        });
    }
    ChainBuilderState* builder()
    {
        QQuickItem* screen = item(QStringLiteral("chainBuilderScreen"));
        return screen ? screen->property("state").value<ChainBuilderState*>() : nullptr;
    }
    bool openWindow(QSize size)
    {
        m_app = std::make_unique<AppWindow>();
        return m_app->open(c(), &m_fixture->clock(), m_fixture->host(), size);
    }
    void press(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) { m_app->press(target, button); }
    void tap(const QString& name) { m_app->tap(name); }
    void shot(const char* state)
    {
        m_app->shot(QStringLiteral("home"), QStringLiteral("chainbuilder"), QString::fromLatin1(state), 1200);
    }
    // From a chain's action sheet: "Изменить цепочку" opens the builder on it.
    void openFromSheet(const QString& chain)
    {
        VORN_TRY_VERIFY(item(QStringLiteral("locationActionsSheet")));
        tap(QStringLiteral("action_chain"));
        VORN_TRY_VERIFY(builder());
        QCOMPARE(builder()->editingName(), chain);
        QVERIFY(builder()->entry() && builder()->exit());
        VORN_SETTLE_COMPARE(m_app->window(), SheetPresenter::of(m_app->engine())->openCount(), 0);
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<ControllerFixture>(); }
    void cleanup()
    {
        m_app.reset();
        m_fixture.reset();
        PlatformFlags::setAndroid(false);
    }

    void desktop()
    {
        PlatformFlags::setAndroid(false);
        m_fixture->make();
        m_fixture->useRecordingDriver();
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), 1082), socksLocation(QStringLiteral("🇳🇱 Амстердам"), 1083) });
        const Location chain = awaitTask(c().saveChain(c().locations()[0], c().locations()[1]));
        QmlMessages messages;
        QVERIFY(openWindow(QSize(1280, 800)));

        // The home list: a right click on the chain, "Изменить цепочку".
        QQuickItem* row = nullptr;
        VORN_TRY_VERIFY((row = locationItem("DesktopLocationRow", chain.name())));
        press(row, Qt::RightButton);
        openFromSheet(chain.name());
        QQuickItem* stack = item(QStringLiteral("pageStack"));
        QCOMPARE(stack->property("depth").toInt(), 2);
        shot("editing-desktop-window");

        // The exit becomes Амстердам; the page closes itself after the save.
        tap(QStringLiteral("exitCard"));
        QQuickItem* tile = nullptr;
        VORN_TRY_VERIFY((tile = item(QStringLiteral("pickerTile_🇳🇱 Амстердам"))));
        press(tile);
        VORN_TRY_COMPARE(builder()->exit()->name(), QStringLiteral("🇳🇱 Амстердам"));
        VORN_SETTLE_VERIFY(
            m_app->window(), !item(QStringLiteral("chainServerPicker"))); // the sheet has gone with its scrim
        tap(QStringLiteral("createChainPress"));
        VORN_TRY_VERIFY(builder()->successRunning());
        m_fixture->clock().advance(1500ms);
        VORN_TRY_COMPARE(ToastHost::of(m_app->engine())->message(), QStringLiteral("Цепочка изменена"));
        VORN_TRY_COMPARE(stack->property("depth").toInt(), 1);
        QCOMPARE(c().settings().chains().size(), 1);
        QCOMPARE(c().settings().chains().constFirst().second, QStringLiteral("🇳🇱 Амстердам"));

        // The settings window: the "Цепочка серверов" row opens it in the pane.
        QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "openSettingsPage", Q_ARG(QVariant, QVariant()),
            Q_ARG(QVariant, QVariant()));
        VORN_TRY_VERIFY(item(QStringLiteral("desktopSettingsScreen")));
        QQuickItem* pane = item(QStringLiteral("settingsPaneStack"));
        QQuickItem* link = nullptr;
        VORN_TRY_VERIFY((link = item(QStringLiteral("row_chainBuilder"))));
        settleAnimations(m_app->window(), 400);
        press(link);
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        VORN_TRY_VERIFY(builder());
        QCOMPARE(builder()->editingName(), QString());
        QVERIFY(!builder()->entry() && !builder()->exit());
        VORN_TRY_VERIFY(item(QStringLiteral("chainItem_") + c().chainLocations().constFirst().name()));
        shot("settings-desktop-window");
        tap(QStringLiteral("settingsBack"));
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    void phone()
    {
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        c().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), 1082) });
        const Location chain = awaitTask(c().saveChain(c().locations()[0], c().locations()[1]));
        QmlMessages messages;
        QVERIFY(openWindow(QSize(412, 915)));
        VORN_TRY_VERIFY(item(QStringLiteral("phoneShell")));

        // The settings tab's "Цепочка серверов".
        m_app->shell().mainShell()->selectTab(2);
        VORN_TRY_VERIFY(item(QStringLiteral("settingsTab")));
        settleAnimations(m_app->window(), 600);
        tap(QStringLiteral("chainTile"));
        VORN_TRY_VERIFY(builder());
        QCOMPARE(builder()->editingName(), QString());
        shot("settings-phone-window");
        tap(QStringLiteral("settingsBack"));
        VORN_TRY_VERIFY(!builder());

        // The home tab's picker: a long press on the chain, "Изменить цепочку".
        m_app->shell().mainShell()->selectTab(0);
        settleAnimations(m_app->window(), 600);
        tap(QStringLiteral("locationCard"));
        QQuickItem* tile = nullptr;
        VORN_TRY_VERIFY((tile = locationItem("LocationTile", chain.name())));
        // The tile's long press as its handler reports it: a synthetic
        // press held and released here also counts as a tap on the tile.
        settleAnimations(m_app->window(), 500);
        QVERIFY(QMetaObject::invokeMethod(tile, "longPressed"));
        openFromSheet(chain.name());
        VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("locationPickerSheet")));
        shot("editing-phone-window");
        tap(QStringLiteral("settingsBack"));
        VORN_TRY_VERIFY(!builder());

        // The same road takes a subscription location's "Конфигурация" to its
        // editor. The press is held until the sheet opens; its release, which
        // carries a timestamp close to the press's, used to count as a tap too
        // (picking the location and closing the picker).
        tap(QStringLiteral("locationCard"));
        VORN_TRY_VERIFY((tile = locationItem("LocationTile", c().locations()[0].name())));
        settleAnimations(m_app->window(), 500);
        const std::optional<Location> before = c().selectedLocation();
        const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(m_app->window(), Qt::LeftButton, {}, centre);
        VORN_TRY_VERIFY(item(QStringLiteral("locationActionsSheet")));
        QTest::mouseRelease(m_app->window(), Qt::LeftButton, {}, centre);
        settleAnimations(m_app->window(), 400);
        QCOMPARE(c().selectedLocation().has_value(), before.has_value());
        if (before)
            QCOMPARE(c().selectedLocation()->name(), before->name());
        QVERIFY(item(QStringLiteral("locationPickerSheet")));
        tap(QStringLiteral("action_config"));
        VORN_TRY_VERIFY(item(QStringLiteral("serverConfigScreen")));
        VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("locationPickerSheet")));
        tap(QStringLiteral("settingsBack"));
        VORN_TRY_VERIFY(!item(QStringLiteral("serverConfigScreen")));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestChainBuilderReach)
#include "tst_chainbuilderreach.moc"
