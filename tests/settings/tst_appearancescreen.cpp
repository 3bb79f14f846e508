/*
 * Tests the appearance settings on two levels: the state objects and layout functions called
 * directly, and the AppearanceScreen page loaded by itself in a test window. init() builds a
 * controller on an empty settings file for each run, and the tests then write settings through it
 * and read them back through AppearanceScreenState or the page's items. The page tests set the
 * platform flag and the stored settings before loading, then act by click, key or property and
 * take a picture. A spy on settingsRevisionChanged counts how many changes one user action makes.
 * The page tests end by clearing the scene and failing on any collected QML message.
 */
#include "settings/appearancescreen.h"

#include "look/sharedcontrols.h"
#include "look/sheetpresenter.h"
#include "peers/eventwait.h"

#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "peers/awaittask.h"
#include "peers/qmlshots.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"
#include "store/settingsstore.h"

#include <QFile>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

class TestAppearanceScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The clock and the host are declared before the controller, which holds their addresses.
    // Members are destroyed in reverse order, so the controller goes first, while both still
    // exist.
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppController> m_controller;

    // Replaces the controller with one that starts from default settings. A reference returned
    // earlier dangles after the next call, so a test that calls this itself must use the new one.
    AppController& make()
    {
        // The old controller owns the old store, so it has to go before the file is removed;
        // otherwise two stores would exist for one path.
        m_controller.reset();
        const QString path = m_dir.filePath(QStringLiteral("settings.json"));
        QFile::remove(path);
        auto store = std::make_unique<KeyValueStore>(path);
        // The settings take a raw pointer to the store. Moving the unique_ptr into the controller
        // afterwards passes on ownership without moving the store itself, so the pointer stays
        // valid.
        auto settings = std::make_unique<SettingsStore>(store.get(), &m_clock);
        m_controller = std::make_unique<AppController>(std::move(store), std::move(settings),
            new VpnConnection(&m_host), ClientInfo { QStringLiteral("2.0.0"), {}, {} }, &m_clock);
        return *m_controller;
    }

    // The screen alone in a window of the given size, on a tab.
    QQuickItem* loadScreen(ShotScene& scene, QSize size, int tab)
    {
        // The tab number is written into the QML source, so tab 1 gives "tab: 1". The controller
        // is a required property and therefore has to be supplied at creation, which the property
        // map of load() does.
        const QByteArray body = "import QtQuick\nimport Vorn.Settings\nItem {\n required property var controller\n"
                                " AppearanceScreen { anchors.fill: parent; controller: parent.controller; tab: "
            + QByteArray::number(tab) + " }\n}\n";
        return scene.load(
            body, size, { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.get()) } });
    }
    // False both for an item that is absent and for one that is hidden, itself or through a
    // parent. A negated check therefore holds in either case, which suits groups that a platform
    // may leave out or merely hide.
    static bool shown(QQuickItem* root, const char* name)
    {
        QQuickItem* item = findItem(root, QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Clicks the middle of the item. The point is mapped to the scene because the mouse event is
    // given in window coordinates, while the item may sit deep inside a scrolled list.
    static void tap(QQuickWindow* window, QQuickItem* item)
    {
        // A failed check returns from this helper only. The test is marked as failed, but the
        // caller carries on with its next line.
        QVERIFY(item);
        QTest::mouseClick(
            window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // row sees the settings of the row before it.
    void init() { make(); }
    void cleanup()
    {
        // The platform flag is static and outlives a test. Resetting it here also covers a test
        // that returned early from a failed check before its own reset.
        PlatformFlags::setAndroid(false);
        m_controller->settings().setThemeMode(QStringLiteral("system"));
    }

    // Device colours start switched on, so picking a preset has two values to write, the flag and
    // the palette. A single revision shows that both go into one change.
    void presetTapIsOneChange()
    {
        AppController& c = make();
        c.settings().setAndroidColors(true);
        AppearanceScreenState state;
        state.setController(&c);
        QCOMPARE(state.selectedPalette(), QString()); // device colours on: no tile selected
        // The spy is made after the preparation, so switching device colours on is not counted.
        QSignalSpy revisions(&c, &AppController::settingsRevisionChanged);
        awaitTask(state.choosePaletteNow(QStringLiteral("new_year")));
        QCOMPARE(revisions.size(), 1);
        QVERIFY(!c.settings().androidColors());
        QCOMPARE(c.settings().palette(), QStringLiteral("new_year"));
        QCOMPARE(state.selectedPalette(), QStringLiteral("new_year"));
    }

    void customColourStoresSeedThenPalette()
    {
        AppController& c = make();
        c.settings().setAndroidColors(true);
        AppearanceScreenState state;
        state.setController(&c);
        // With no seed stored, the state supplies this default colour.
        QCOMPARE(state.customSeed(), QColor::fromRgba(0xFF7B2CBF));
        QSignalSpy revisions(&c, &AppController::settingsRevisionChanged);
        awaitTask(state.chooseCustomColorNow(QColor::fromRgba(0xFF123456)));
        QCOMPARE(revisions.size(), 1);
        // The seed is kept as an unsigned ARGB value in 64 bits. 0xFF123456 is 4279383126, which
        // is above the largest signed 32-bit number and would turn negative in an int.
        QCOMPARE(c.settings().customSeed(), std::optional<qint64>(0xFF123456));
        QVERIFY(!c.settings().androidColors());
        QCOMPARE(c.settings().palette(), QStringLiteral("custom"));
        QCOMPARE(state.customSeed(), QColor::fromRgba(0xFF123456));
    }

    // The slider is held to 0.7 to 1.4 while the label tells the stored value as it is. A stored
    // 1.5 puts the slider at 1.4 but still reads 150%.
    void scaleSliderAndLabel_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("slider");
        QTest::addColumn<QString>("label");
        QTest::newRow("default") << 1.0 << 1.0 << "100%";
        QTest::newRow("above the range") << 1.5 << 1.4 << "150%";
        QTest::newRow("below the range") << 0.5 << 0.7 << "50%";
        // 1.125 is exact in binary, so the label is a true tie at 112.5 percent, and it rounds up
        // to 113.
        QTest::newRow("rounded") << 1.125 << 1.125 << "113%";
    }
    void scaleSliderAndLabel()
    {
        QFETCH(double, stored);
        QFETCH(double, slider);
        QFETCH(QString, label);
        m_controller->settings().setUiScale(stored);
        AppearanceScreenState state;
        state.setController(m_controller.get());
        QCOMPARE(state.sliderScale(), slider);
        QCOMPARE(state.scaleLabel(), label);
    }

    // An unknown font id in the settings must not leave the label blank or show the raw id: it
    // falls back to the system font's label. A known id gives its own name.
    void unknownStoredFont()
    {
        m_controller->settings().setFont(QStringLiteral("papyrus"));
        AppearanceScreenState state;
        state.setController(m_controller.get());
        QCOMPARE(state.fontLabel(), QStringLiteral("Системный"));
        QCOMPARE(appearanceFontLabel(QStringLiteral("rubik")), QStringLiteral("Rubik"));
        QCOMPARE(appearanceFonts().size(), 4);
    }

    void columnsHints()
    {
        // With the first argument false there is no hint, whatever the width.
        QCOMPARE(columnsFitHint(false, 3, 400, 1), QString());
        // A width of 100 does not hold even two columns, which has its own text without a number.
        // Asking for two at 4000 fits and gives none.
        QCOMPARE(columnsFitHint(true, 3, 100, 1), QStringLiteral("При таком размере интерфейса не помещаются"));
        QCOMPARE(columnsFitHint(true, 2, 4000, 1), QString());
        // Somewhere between one column and three there is a width that fits two.
        bool sawOnly = false;
        // Searches for the width in steps of 10 and stops at the first match, so the test does not
        // depend on the exact threshold. It fails only if no width tried gives the hint for two.
        for (double width = 100; width < 4000 && !sawOnly; width += 10)
            sawOnly = columnsFitHint(true, 3, width, 1)
                == QStringLiteral("При таком размере интерфейса помещаются только 2");
        QVERIFY(sawOnly);
    }

    // Switching dark off stores "light" explicitly. Starting from "system" matters: it shows that
    // the first choice leaves that mode and the second does not return to it.
    void darkNeverGoesBackToSystem()
    {
        QCOMPARE(m_controller->settings().themeMode(), QStringLiteral("system"));
        AppearanceScreenState state;
        state.setController(m_controller.get());
        state.chooseDark(true);
        QCOMPARE(m_controller->settings().themeMode(), QStringLiteral("dark"));
        QVERIFY(state.darkChosen());
        state.chooseDark(false);
        QCOMPARE(m_controller->settings().themeMode(), QStringLiteral("light"));
        QVERIFY(!state.darkChosen());
    }

    // No controller is set, so the answer rests on the platform flag alone. The same object gives
    // both answers, which shows that the flag is read at each call and not kept from construction.
    void androidGroupsOnlyOnAndroid()
    {
        AppearanceScreenState state;
        QVERIFY(!state.androidGroups());
        PlatformFlags::setAndroid(true);
        QVERIFY(state.androidGroups());
        PlatformFlags::setAndroid(false);
    }

    void screens_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("dark");
        // Two platforms, two tabs and two themes make eight rows, with names such as "phone themes
        // dark".
        for (const bool phone : { false, true })
            for (const int tab : { 0, 1 })
                for (const bool dark : { false, true })
                    QTest::addRow(
                        "%s %s %s", phone ? "phone" : "desktop", tab ? "themes" : "general", dark ? "dark" : "light")
                        << phone << tab << dark;
    }
    void screens()
    {
        QFETCH(bool, phone);
        QFETCH(int, tab);
        QFETCH(bool, dark);
        // The flag, palette and theme are set before the page is loaded, so it is built for them
        // from the start and the picture catches no switch under way.
        PlatformFlags::setAndroid(phone);
        m_controller->settings().setPalette(QStringLiteral("new_year"));
        m_controller->settings().setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("settings"));
        scene.setDark(dark);
        QQuickItem* root = loadScreen(scene, phone ? QSize(412, 915) : QSize(1280, 800), tab);
        QVERIFY(root);
        // Comparing with phone covers both platforms in one loop: the groups must be visible on
        // the phone and not visible on the desktop. A failure prints the item's name.
        if (tab == 0) {
            // Only Android has the home-screen, columns and haptics groups;
            // the desktop's server list holds the themed-icons switch alone.
            for (const char* name : { "underButtonTitle", "underButtonGroup", "columnsRow", "tapsTitle", "tapsGroup" })
                QVERIFY2(shown(root, name) == phone, name);
            QVERIFY(shown(root, "themedIconsRow"));
            // Hidden on the phone too, because this test does not switch columns on;
            // phoneColumns() covers the row when it is shown.
            QVERIFY(!shown(root, "columnsCountRow"));
        }
        scene.shot(QStringLiteral("appearance-") + (phone ? QStringLiteral("phone-") : QString())
                + (tab ? QStringLiteral("themes") : QStringLiteral("general")),
            dark ? QStringLiteral("dark") : QStringLiteral("light"), 300);
        // The scene is cleared before the messages are taken, so a warning raised while the page
        // is torn down fails the test as well.
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The desktop's tab bar and the phone's selector both switch the tabs.
    void tabsSwitch_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop tab bar") << false;
        QTest::newRow("phone selector") << true;
    }
    void tabsSwitch()
    {
        QFETCH(bool, phone);
        PlatformFlags::setAndroid(phone);
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("settings"));
        QQuickItem* root = loadScreen(scene, phone ? QSize(412, 915) : QSize(1280, 800), 0);
        QVERIFY(root);
        // Each platform has its own control for the tabs, and the other one must not be visible
        // beside it.
        QQuickItem* tabs
            = findItem(root, phone ? QStringLiteral("appearanceTabs") : QStringLiteral("appearanceTabBar"));
        QVERIFY(tabs && tabs->isVisible());
        QVERIFY(!shown(root, phone ? "appearanceTabBar" : "appearanceTabs"));
        QVERIFY(shown(root, "generalTab") && !shown(root, "themesTab"));
        // Three quarters of the width lies in the middle of the right half, which is the second of
        // two equal segments. The same point works for the bar and for the selector.
        QTest::mouseClick(scene.window(), Qt::LeftButton, {},
            tabs->mapToScene(QPointF(tabs->width() * 0.75, tabs->height() / 2)).toPoint());
        VORN_TRY_VERIFY(shown(root, "themesTab"));
        QVERIFY(!shown(root, "generalTab"));
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The phone's general tab with columns on: the 2/3 chooser, the hint when
    // three do not fit, and the end of the page with the haptics group.
    void phoneColumns()
    {
        PlatformFlags::setAndroid(true);
        m_controller->settings().setLocationColumnsEnabled(true);
        m_controller->settings().setLocationColumns(3);
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("settings"));
        scene.setDark(false);
        QQuickItem* root = loadScreen(scene, QSize(412, 915), 0);
        QVERIFY(root);
        QVERIFY(shown(root, "columnsCountRow"));
        QQuickItem* columns = findItem(root, QStringLiteral("columnsRow"));
        // The expected text comes from the same function at the window's width of 412, so this
        // checks that the row passes its real width and count, not the wording.
        QCOMPARE(columns->property("subtitle").toString(), columnsFitHint(true, 3, 412, 1));
        auto* page = findItem(root, QStringLiteral("appearanceScreen"));
        auto* flick = page->property("currentList").value<QQuickItem*>();
        // Content height less view height is the largest scroll offset, so the list stands at its
        // end for the picture.
        flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
        scene.shot(QStringLiteral("appearance-phone-general"), QStringLiteral("android-groups"), 300);
        // A narrower logical screen (a larger interface) fits only two.
        root->setWidth(300);
        QCOMPARE(columns->property("subtitle").toString(),
            QStringLiteral("При таком размере интерфейса помещаются только 2"));
        root->setWidth(412);

        // Turning the switch off through its row leaves one change.
        QSignalSpy revisions(m_controller.get(), &AppController::settingsRevisionChanged);
        // The row's signal is raised by name instead of by a click, so it does not matter that the
        // list has been scrolled to its end.
        QMetaObject::invokeMethod(columns, "toggled", Q_ARG(bool, false));
        VORN_TRY_COMPARE(revisions.size(), 1);
        QVERIFY(!m_controller->settings().locationColumnsEnabled());
        VORN_TRY_VERIFY(!shown(root, "columnsCountRow"));
        QCOMPARE(columns->property("subtitle").toString(), QString());
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // On the desktop a tile may be at most 170 wide. At 344 two tiles fit exactly, 170 + 4 + 170;
    // at 348 two would be 172 each, so there are three. At 1248 seven would be about 174.9 each,
    // so there are eight of 152.5.
    void paletteGrid_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("tileHeight"); // 0: width / 0.62
        QTest::newRow("phone") << int(PaletteGridLayout::phone) << 380.0 << 800.0 << 1.0 << 2 << 4.0 << 0.0;
        QTest::newRow("desktop narrow") << int(PaletteGridLayout::desktop) << 340.0 << 800.0 << 1.0 << 2 << 4.0 << 0.0;
        QTest::newRow("desktop exact") << int(PaletteGridLayout::desktop) << 344.0 << 800.0 << 1.0 << 2 << 4.0 << 0.0;
        QTest::newRow("desktop just over")
            << int(PaletteGridLayout::desktop) << 348.0 << 800.0 << 1.0 << 3 << 4.0 << 0.0;
        QTest::newRow("desktop wide") << int(PaletteGridLayout::desktop) << 1248.0 << 800.0 << 1.0 << 8 << 4.0 << 0.0;
        // T = 48 at scale 1: min(254, 1000 - 16) and max(120, ·).
        QTest::newRow("tv") << int(PaletteGridLayout::tv) << 1888.0 << 1000.0 << 1.0 << 8 << 12.0 << 254.0;
        // Here the height decides: 150 - 16 = 134, below 254 and above the floor. In the next row
        // 60 - 16 = 44, so the floor of 120 applies.
        QTest::newRow("tv short") << int(PaletteGridLayout::tv) << 1888.0 << 150.0 << 1.0 << 8 << 12.0 << 134.0;
        QTest::newRow("tv floor") << int(PaletteGridLayout::tv) << 1888.0 << 60.0 << 1.0 << 8 << 12.0 << 120.0;
        // Larger text widens the columns and the name's rows: T = 72.
        QTest::newRow("tv large text") << int(PaletteGridLayout::tv) << 1888.0 << 1000.0 << 1.5 << 6 << 12.0 << 278.0;
        // The upper bound of the height is 206 + T, with T = 48 times the text scale: 206 + 38.4 =
        // 244.4 here, and 206 + 72 = 278 in the row above.
        QTest::newRow("tv small text") << int(PaletteGridLayout::tv) << 1888.0 << 1000.0 << 0.8 << 8 << 12.0 << 244.4;
    }
    void paletteGrid()
    {
        QFETCH(int, layout);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, textScale);
        QFETCH(int, columns);
        QFETCH(double, spacing);
        QFETCH(double, tileHeight);
        const PaletteGridGeometry grid = paletteGridGeometry(PaletteGridLayout(layout), width, height, textScale);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.spacing, spacing);
        // The gaps lie only between tiles, one fewer than the columns. For the phone row that is
        // (380 - 4) / 2 = 188.
        QCOMPARE(grid.tileWidth, (width - spacing * (columns - 1)) / columns);
        // The limit of 170 holds for the desktop alone; the phone keeps two columns, and its tile
        // of 188 is already wider.
        if (PaletteGridLayout(layout) != PaletteGridLayout::tv)
            QVERIFY(PaletteGridLayout(layout) == PaletteGridLayout::phone || grid.tileWidth <= 170);
        // Compared with a tolerance because 244.4 and the division by 0.62 are not exact in
        // binary.
        QVERIFY(std::abs(grid.tileHeight - (tileHeight > 0 ? tileHeight : grid.tileWidth / 0.62)) < 1e-9);
    }

    // The TV grid: wide columns of fixed height; a tile takes the focus by
    // key, shows its ring, comes to the middle of the view and Enter chooses it.
    void tvPaletteFocus()
    {
        PlatformFlags::setAndroid(true);
        m_controller->settings().setThemeMode(QStringLiteral("dark"));
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        // TV mode and the keyboard highlight belong to the engine's shared controls and are set
        // before loading, so the page is laid out for the TV at once.
        SharedControls::of(engine)->setTvMode(true);
        SharedControls::of(engine)->setKeyboardHighlight(true);
        ShotScene scene(engine, QStringLiteral("settings"));
        scene.setDark(true);
        QQuickItem* root = loadScreen(scene, QSize(1920, 1080), 1);
        QVERIFY(root);
        QQuickItem* tile = findItem(root, QStringLiteral("theme-ocean"));
        QVERIFY(tile);
        // The grid's room is the window less its margins: 1920 - 32 = 1888 wide and 1080 - 64 =
        // 1016 high. The tile on the page must match the function's result for it.
        const PaletteGridGeometry grid = paletteGridGeometry(PaletteGridLayout::tv, 1888, 1080 - 64);
        QCOMPARE(tile->width(), grid.tileWidth);
        QCOMPARE(tile->height(), grid.tileHeight);
        // The tile does not take the focus itself; a separate item inside it does, so focus and
        // keys have to go there.
        QQuickItem* body = tile->property("focusItem").value<QQuickItem*>();
        QVERIFY(body->activeFocusOnTab());
        body->forceActiveFocus(Qt::TabFocusReason);
        VORN_TRY_VERIFY(body->hasActiveFocus());
        scene.shot(QStringLiteral("appearance-tv-themes"), QStringLiteral("focused"), 400);
        // TV type is half as large again as the phone's.
        QCOMPARE(shownPixelSize(root, QStringLiteral("Тёмная")), 21);
        // The larger segments keep their own room: the chooser is as high as they are.
        QCOMPARE(findItem(root, QStringLiteral("modeChooser"))->height(), 64.0);
        QCOMPARE(shownPixelSize(root, QStringLiteral("Светлая/тёмная переключается отдельно")), 18);
        QCOMPARE(shownPixelSize(root, QStringLiteral("Чистый чёрный (AMOLED)")), 24);
        // A tile of the last row comes towards the middle, as far as the list goes.
        auto* page = findItem(root, QStringLiteral("appearanceScreen"));
        auto* flick = page->property("currentList").value<QQuickItem*>();
        QQuickItem* last = findItem(root, QStringLiteral("theme-custom"));
        last->property("focusItem").value<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
        // Never below zero, since a list shorter than its view does not scroll. It also keeps the
        // clamp below valid, which needs its lower bound not to exceed the upper.
        const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        // Measured in the content's own coordinates, which do not change as the list scrolls
        // towards its goal.
        const double middle
            = last->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, last->height() / 2)).y();
        // Centring the tile would need middle less half the view. With a view of 800, content of
        // 1000 and a middle at 900 that is 500, but the list can only reach 200.
        const double wanted = std::clamp(middle - flick->height() / 2, 0.0, maxY);
        VORN_SETTLE_VERIFY(scene.window(), std::abs(flick->property("contentY").toDouble() - wanted) < 1);
        // The focus is on the custom tile by now. It goes back to the ocean tile first, or Enter
        // would act on the wrong one.
        body->forceActiveFocus(Qt::TabFocusReason);
        QSignalSpy revisions(m_controller.get(), &AppController::settingsRevisionChanged);
        QTest::keyClick(scene.window(), Qt::Key_Return);
        VORN_TRY_COMPARE(m_controller->settings().palette(), QStringLiteral("ocean"));
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The custom tile opens the sheet at the stored seed's hue and
    // saturation; "Выбрать" stores seed, device colours off and "custom" in
    // one change; closing it otherwise changes nothing.
    void customColourSheet_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop light") << false << false;
        QTest::newRow("phone dark") << true << true;
    }
    void customColourSheet()
    {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        PlatformFlags::setAndroid(phone);
        m_controller->settings().setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Both values differ from what choosing a colour will store, so the test can tell an
        // untouched setting from a written one.
        m_controller->settings().setAndroidColors(true);
        m_controller->settings().setCustomSeed(0xFF2E7D32);
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("settings"));
        scene.setDark(dark);
        QQuickItem* root = loadScreen(scene, phone ? QSize(412, 915) : QSize(1280, 800), 1);
        QVERIFY(root);
        auto* page = findItem(root, QStringLiteral("appearanceScreen"));
        auto* flick = page->property("currentList").value<QQuickItem*>();
        // The custom tile is in the last row. It has to be scrolled into view, or the click at its
        // centre would miss it.
        flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
        QTest::qWait(50);

        // Dismissed: nothing stored.
        tap(scene.window(), findItem(root, QStringLiteral("theme-custom")));
        VORN_TRY_VERIFY(findItem(scene.window()->contentItem(), QStringLiteral("customColorDialog")));
        SheetPresenter::of(engine)->dismissAll();
        VORN_SETTLE_COMPARE(scene.window(), SheetPresenter::of(engine)->openCount(), 0);
        // Waits until the dialog item itself is gone, not only until the sheet count is zero.
        // Otherwise the search after the second tap could find the first dialog while it is still
        // closing.
        VORN_SETTLE_VERIFY(
            scene.window(), !findItem(scene.window()->contentItem(), QStringLiteral("customColorDialog")));
        QVERIFY(m_controller->settings().androidColors());
        QCOMPARE(m_controller->settings().palette(), QStringLiteral("vorn"));

        tap(scene.window(), findItem(root, QStringLiteral("theme-custom")));
        QQuickItem* dialog = nullptr;
        VORN_TRY_VERIFY((dialog = findItem(scene.window()->contentItem(), QStringLiteral("customColorDialog"))));
        auto* colour = dialog->property("state").value<CustomColorState*>();
        QVERIFY(colour);
        // The start colour keeps hue and saturation but not lightness. This green has a lightness
        // of about 0.34 and is brought to one half.
        const QColor start = customColorStart(QColor::fromRgba(0xFF2E7D32));
        QCOMPARE(colour->color(), start);
        colour->setHue(200);
        colour->setSaturation(0.8);
        // The state was changed, not the slider, so this shows that the slider follows the state.
        QCOMPARE(findItem(dialog, QStringLiteral("hueSlider"))->property("value").toDouble(), 200.0);
        scene.shot(QStringLiteral("appearance-customcolor") + (phone ? QStringLiteral("-phone") : QString()),
            dark ? QStringLiteral("dark") : QStringLiteral("light"), 400);
        const QColor picked = customColorAt(200, 0.8);
        QSignalSpy revisions(m_controller.get(), &AppController::settingsRevisionChanged);
        tap(scene.window(), findItem(dialog, QStringLiteral("customColorChoose")));
        // The palette is waited for because the choice is stored after the click. One revision by
        // then means that seed, flag and palette were written together.
        VORN_TRY_COMPARE(m_controller->settings().palette(), QStringLiteral("custom"));
        QCOMPARE(revisions.size(), 1);
        QCOMPARE(m_controller->settings().customSeed(), std::optional<qint64>(qint64(picked.rgba())));
        QVERIFY(!m_controller->settings().androidColors());
        VORN_SETTLE_COMPARE(scene.window(), SheetPresenter::of(engine)->openCount(), 0);
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // Each card's family is registered when the list is first asked for.
    void fontCardsOwnFamilies()
    {
        AppearanceScreenState state;
        const QVariantList fonts = state.fonts();
        QStringList families;
        for (const QVariant& font : fonts)
            families << font.toMap().value(QStringLiteral("family")).toString();
        QCOMPARE(families,
            QStringList({ QStringLiteral("Onest"), QStringLiteral("Comfortaa"), QStringLiteral("Montserrat"),
                QStringLiteral("Rubik") }));
        // Read only after state.fonts(), since that call does the registering. The family names
        // alone would not prove that the fonts were loaded.
        const QStringList known = QFontDatabase::families();
        for (const QString& family : families)
            QVERIFY2(known.contains(family), qPrintable(family));
    }

    void customColourSheetStart()
    {
        const QColor grey = customColorStart(QColor(128, 128, 128));
        // Qt reports a hue of -1 for a colour without one, such as grey; it is taken as 0 here.
        QCOMPARE(grey.hslHueF() < 0 ? 0.0 : grey.hslHueF(), 0.0);
        QCOMPARE(grey.hslSaturationF(), 0.0);
        QVERIFY(std::abs(grey.lightnessF() - 0.5) < 0.01);
        const QColor red = customColorStart(QColor(200, 20, 20));
        // The red starts at a lightness of (200 + 20) / 510, about 0.43, so reaching one half
        // shows that the value is set and not kept.
        QVERIFY(std::abs(red.lightnessF() - 0.5) < 0.01);
        QVERIFY(red.hslHueF() < 0.01);

        CustomColorState sheet;
        sheet.setInitial(QColor(128, 128, 128));
        QCOMPARE(sheet.hue(), 0.0);
        QCOMPARE(sheet.saturation(), 0.0);
        // Out-of-range values are clamped, not wrapped: 400 becomes 359 and not 40, and -1 becomes
        // 0.
        sheet.setHue(400); // the slider's ends hold
        sheet.setSaturation(-1);
        QCOMPARE(sheet.hue(), 359.0);
        QCOMPARE(sheet.saturation(), 0.0);
        sheet.setInitial(QColor::fromRgba(0xFF7B2CBF));
        QVERIFY(std::abs(sheet.color().lightnessF() - 0.5) < 0.01);
        // hslHueF() runs from 0 to 1, hence the factor 360; this violet lies at about 272 degrees.
        // Half a degree is allowed for the rounding on the way through a colour.
        QVERIFY(std::abs(sheet.hue() - QColor::fromRgba(0xFF7B2CBF).hslHueF() * 360) < 0.5);
        QCOMPARE(sheet.argb(), qint64(sheet.color().rgba()));
    }
};

// The class is defined in a .cpp file, so the moc output included below has to be compiled into
// this same file.
QTEST_MAIN(TestAppearanceScreen)
#include "tst_appearancescreen.moc"
