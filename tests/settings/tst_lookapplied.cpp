// The look and haptics settings in the running application's root window,
// offscreen, through the real start-up: each choice stored before the start
// or made on the appearance screen shows in the window at once (a role
// colour of the window, a label's font, the content's scale, a badge's
// shape and colour, the haptics recorder), on the desktop, the phone and TV;
// a chosen theme mode survives a restart and "system" follows the platform.
#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"

#include "core/appcontroller.h"
#include "core/startup.h"
#include "look/haptics.h"
#include "look/iconshapes.h"
#include "look/palettepreset.h"
#include "look/sharedcontrols.h"
#include "look/theme.h"
#include "look/themebuilder.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "settings/appearancescreen.h"
#include "settings/desktopsettingshub.h"
#include "settings/desktopsettingsscreenstate.h"
#include "shell/rootappstate.h"
#include "store/applog.h"
#include "store/settingsstore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Picks the window size, the platform flag and the host's answers in LookRun::start. It travels
// through the test table as an int and is cast back in the test.
enum class Layout { desktop, phone, tv };

QSize windowSize(Layout layout)
{
    // The switch has no default, so a compiler can warn when a new layout is left out. TV leaves
    // through the break to the final return, which also gives each path a value.
    switch (layout) {
    case Layout::desktop:
        return { 1100, 760 };
    case Layout::phone:
        return { 412, 915 };
    case Layout::tv:
        break;
    }
    return { 1280, 720 };
}

QPalette paletteWithWindow(QColor window)
{
    // Starts from the application's current palette and replaces the Window role in each colour
    // group. Nothing changes until the caller passes the result to QGuiApplication::setPalette.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Every visible text item under an item.
void shownTexts(QQuickItem* root, QList<QQuickItem*>& found)
{
    // The font cards show each family's own sample.
    if (!root || !root->isVisible() || root->objectName().startsWith(u"fontCard_"))
        return;
    // The type is matched by class name because QQuickText is a private class of Qt Quick. Texts
    // of nothing but blanks are left out, as they show no glyphs in any font.
    if (root->inherits("QQuickText") && !root->property("text").toString().trimmed().isEmpty())
        found.append(root);
    // Walks the visual children, so a hidden item or a font card cuts off its whole subtree at the
    // check above.
    for (QQuickItem* child : root->childItems())
        shownTexts(child, found);
}

QRgb rgb(const QColor& colour)
{
    // Both sides of a comparison become 8-bit ARGB. QColor's own equality also looks at the colour
    // spec and at 16-bit channels, so equal-looking colours could differ there.
    return colour.rgba();
}

// One way a setting reaches the application.
using StoreStep = std::function<void(SettingsStore&)>;
using ScreenStep = std::function<void(AppearanceScreenState&)>;
// What the window shows afterwards; the run hands itself in.
class LookRun;
using WindowCheck = std::function<void(LookRun&)>;

// A stand-alone start of the application over a settings file that
// survives it, so a second start is a restart.
class LookRun {
public:
    explicit LookRun(const QString& storePath)
        : m_storePath(storePath)
    {
    }
    // A failed QVERIFY returns from the test early; the destructor still takes the window and
    // controller down in the order stop() keeps.
    ~LookRun() { stop(); }

    // Writes settings as a previous run would have left them.
    void store(const StoreStep& step)
    {
        // Opens the file with a store of its own, so call this before start(), not while the
        // controller has the same path open. The flush puts the values into the file that start()
        // reads.
        KeyValueStore kv(m_storePath);
        SettingsStore settings(&kv, &m_clock);
        step(settings);
        kv.flush();
    }

    // With flags, the home shows a few flagged locations beside the flagless one.
    bool start(Layout layout, bool flags = false)
    {
        m_layout = layout;
        // Phone and TV both run as Android; what tells them apart is the "tv" answer below. The
        // flag is process-wide, so it is set for each start, desktop included, and cleanup()
        // resets it.
        PlatformFlags::setAndroid(layout != Layout::desktop);
        if (layout != Layout::desktop) {
            m_host.answerDeviceQueries();
            m_host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("device"),
                QVariantMap { { QStringLiteral("model"), QStringLiteral("vorn-phone") },
                    { QStringLiteral("tv"), layout == Layout::tv } });
        }
        StartupOptions o;
        // The clock and the host are passed as pointers to members. They are declared before
        // m_controller and so outlive it, and a restart reuses the same two objects.
        o.clock = &m_clock;
        o.host = &m_host;
        o.storePath = m_storePath;
        o.package = { QStringLiteral("2.0.0"), QStringLiteral("41"), QStringLiteral("local.vorn.vorn") };
        o.configureController = [](AppController& c) {
            // The check goes to a loopback address and the endpoint check is replaced, so the run
            // does not depend on an outside network.
            c.setConnectivityCheckUrl(QUrl(QStringLiteral("http://127.0.0.1:9/generate_204")));
            c.seams().checkEndpoint = &freeLocalEndpoint;
        };
        // Runs an event loop until the start-up coroutine has finished, so the rest of start() can
        // use the controller directly. The options are moved away and must not be read after this.
        m_controller = QCoro::waitFor(createAppController(std::move(o)));
        if (!m_controller)
            return false;
        // A location without a flag, so its badge shows the initial.
        QList<Location> locations { socksLocation(QStringLiteral("Рига"), 1) };
        if (flags)
            for (const char* name : { "🇩🇪 Франкфурт", "🇫🇮 Хельсинки", "🇳🇱 Амстердам" })
                locations << socksLocation(QString::fromUtf8(name));
        // The locations are in place and announced before the window opens, so the home page has
        // its badges from the start.
        m_controller->setLocations(locations);
        m_controller->notify();
        return m_app.open(*m_controller, &m_clock, m_host, windowSize(layout));
    }

    void stop()
    {
        // The window goes first because its items use the controller. The flush needs the store,
        // which is reached through the controller, so the reset comes last. The null check covers
        // a start that failed or never ran.
        m_app.close();
        if (m_controller)
            m_controller->settings().store()->flush();
        m_controller.reset();
    }

    // Usable between a successful start() and stop(); outside that span m_controller is null and
    // the dereference is undefined.
    AppController& controller() { return *m_controller; }
    AppWindow& app() { return m_app; }
    Layout layout() const { return m_layout; }
    Theme& theme() { return *Theme::of(m_app.engine()); }
    // Gives null when the window has no such child, so the tests verify the pointer before they
    // use it.
    RootAppState* root() const { return m_app.window()->findChild<RootAppState*>(); }

    // Opens "Внешний вид" the way the user does on this layout and hands its state.
    AppearanceScreenState* openAppearance()
    {
        // With the screen already open its state is handed back at once. The "haptics off" check
        // relies on this: in the on-screen rows the screen is still open when it asks for it.
        if (QQuickItem* open = m_app.item(QStringLiteral("appearanceScreen")))
            return open->property("state").value<AppearanceScreenState*>();
        if (m_layout == Layout::desktop) {
            // Calls the shell's QML function by name with two empty arguments. The settings page
            // must exist before its state can be read, hence the wait; a page that never comes
            // gives null, which the callers verify.
            QMetaObject::invokeMethod(m_app.item(QStringLiteral("desktopShell")), "openSettingsPage",
                Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
            if (!settleUntil(m_app.window(), [this] { return m_app.item(QStringLiteral("desktopSettingsScreen")); }))
                return nullptr;
            auto* state = m_app.item(QStringLiteral("desktopSettingsScreen"))
                              ->property("state")
                              .value<DesktopSettingsScreenState*>();
            state->revealEntry(QVariantMap { { "title", QStringLiteral("Оформление") } });
        } else {
            m_app.shell().mainShell()->selectTab(2);
            m_app.tap(QStringLiteral("appearanceTile"));
        }
        if (!settleUntil(m_app.window(), [this] { return m_app.item(QStringLiteral("appearanceScreen")); }))
            return nullptr;
        // Lets the opening transition end, so a tap that follows meets the cards where they come
        // to rest.
        settleAnimations(m_app.window(), 400);
        return m_app.item(QStringLiteral("appearanceScreen"))->property("state").value<AppearanceScreenState*>();
    }

    // Back to the home page, where the locations are.
    void home()
    {
        // On the phone the appearance screen is closed first, and its item must be gone before the
        // tab changes. TV takes neither branch and just settles.
        if (m_layout == Layout::phone) {
            if (m_app.item(QStringLiteral("appearanceScreen"))) {
                m_app.tap(QStringLiteral("settingsBack"));
                settleUntil(m_app.window(), [this] { return !m_app.item(QStringLiteral("appearanceScreen")); });
            }
            m_app.shell().mainShell()->selectTab(0);
        } else if (m_layout == Layout::desktop) {
            QQuickItem* stack = m_app.item(QStringLiteral("pageStack"));
            // Goes back one page at a time until the root page is left at depth 1. The limit of
            // four steps keeps a stack that does not shrink from looping for ever.
            for (int i = 0; i < 4 && stack && stack->property("depth").toInt() > 1; ++i) {
                QMetaObject::invokeMethod(m_app.item(QStringLiteral("desktopShell")), "goBack");
                settleAnimations(m_app.window(), 400);
            }
        }
        settleAnimations(m_app.window(), 400);
    }

    // The scheme the window should show for the stored palette.
    ColorScheme expectedScheme(Brightness brightness)
    {
        // Works the scheme out from the stored values instead of asking the live theme, so the two
        // can be compared. The pure black setting is not an input here, which is why that row
        // compares with fixed colours.
        const SettingsStore& s = m_controller->settings();
        return paletteScheme(s.palette(), brightness, s.customSeed());
    }
    QRgb windowColour() const { return rgb(m_app.window()->color()); }

private:
    QString m_storePath;
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppController> m_controller;
    AppWindow m_app;
    Layout m_layout = Layout::desktop;
};

// The window's surface and the live theme's primary are the palette's.
void showsPalette(LookRun& run, Brightness brightness)
{
    const ColorScheme scheme = run.expectedScheme(brightness);
    // The theme's values are compared once and must be right already, while the window's colour
    // may take a moment and is retried. A failure in here returns from this helper alone; the
    // caller carries on unless it looks at currentTestFailed.
    QCOMPARE(run.theme().dark(), brightness == Brightness::dark);
    QCOMPARE(rgb(run.theme().primary()), scheme[ColorRole::primary]);
    VORN_TRY_COMPARE(run.windowColour(), scheme[ColorRole::surface]);
}

void checkFlagless(LookRun& run, const QString& shape, bool themed)
{
    // The badge sits on the home page, and the on-screen rows arrive here with the appearance
    // screen open.
    run.home();
    QQuickItem* badge = nullptr;
    // The assignment inside the condition is repeated with each try, so the loop ends with a badge
    // that exists. start() adds a location without a flag to make sure there is one to find.
    VORN_TRY_VERIFY((badge = run.app().itemToTap(QStringLiteral("flagInitial"))));
    QCOMPARE(badge->property("iconShapeId").toString(), shape);
    // Themed badges take the palette's container colour, the others a neutral surface. Both come
    // from the live theme, so this checks which role is used and not the colour value itself.
    const QRgb expected = rgb(themed ? run.theme().primaryContainer() : run.theme().surfaceContainerHighest());
    QCOMPARE(rgb(badge->property("color").value<QColor>()), expected);
}

// One setting, reached in two ways. "stored" runs before the start, "onScreen" on the opened
// screen, and "check" must hold after either of them and again after a restart.
struct Row {
    StoreStep stored;
    ScreenStep onScreen;
    WindowCheck check;
};

// The keys must match kRowOrder. A name without an entry would give an empty Row from value(), and
// calling its empty functions throws.
QHash<QString, Row> rows()
{
    QHash<QString, Row> r;
    r.insert(QStringLiteral("generated palette"),
        { [](SettingsStore& s) { s.setPalette(QStringLiteral("sunset")); },
            [](AppearanceScreenState& a) { a.choosePalette(QStringLiteral("sunset")); },
            [](LookRun& run) {
                QCOMPARE(run.controller().settings().palette(), QStringLiteral("sunset"));
                showsPalette(run, Brightness::light);
            } });
    r.insert(QStringLiteral("hand-made palette"),
        { [](SettingsStore& s) { s.setPalette(QStringLiteral("tesk_design")); },
            [](AppearanceScreenState& a) { a.choosePalette(QStringLiteral("tesk_design")); },
            [](LookRun& run) {
                QCOMPARE(run.controller().settings().palette(), QStringLiteral("tesk_design"));
                showsPalette(run, Brightness::light);
            } });
    r.insert(QStringLiteral("custom seed"),
        { [](SettingsStore& s) {
             // The seed alone does not select the custom palette, so the stored route writes both.
             // The screen route makes a single call, and the check on "custom" shows that it
             // selects the palette too.
             s.setCustomSeed(0xFF2A9D8F);
             s.setPalette(QStringLiteral("custom"));
         },
            [](AppearanceScreenState& a) { a.chooseCustomColor(QColor(0xFF2A9D8F)); },
            [](LookRun& run) {
                QCOMPARE(run.controller().settings().palette(), QStringLiteral("custom"));
                // Compared with the literal seed as well, because showsPalette reads the seed back
                // from the store and would agree with a wrongly stored one.
                QCOMPARE(rgb(run.theme().primary()), schemeFromSeed(0xFF2A9D8F, Brightness::light)[ColorRole::primary]);
                showsPalette(run, Brightness::light);
            } });
    r.insert(QStringLiteral("pure black"),
        { [](SettingsStore& s) {
             s.setAmoled(true);
             s.setThemeMode(QStringLiteral("dark"));
         },
            [](AppearanceScreenState& a) {
                a.chooseDark(true);
                a.setAmoled(true);
            },
            [](LookRun& run) {
                QVERIFY(run.theme().dark());
                // Fixed values, as expectedScheme knows nothing of this setting: the surface is
                // fully black and the container one step lighter, at 0F in each channel.
                VORN_TRY_COMPARE(run.windowColour(), QRgb(0xFF000000));
                QCOMPARE(rgb(run.theme().surfaceContainer()), QRgb(0xFF0F0F0F));
            } });
    r.insert(QStringLiteral("font"),
        { [](SettingsStore& s) { s.setFont(QStringLiteral("rubik")); },
            [](AppearanceScreenState& a) { a.chooseFont(QStringLiteral("rubik")); },
            [](LookRun& run) {
                QCOMPARE(run.theme().fontFamily(), QStringLiteral("Rubik"));
                // Every shown label in a text family is in the chosen one.
                VORN_TRY_VERIFY([&] {
                    // Gathered afresh on each try, because labels may be created or change their
                    // font in between.
                    QList<QQuickItem*> texts;
                    shownTexts(run.app().window()->contentItem(), texts);
                    int rubik = 0;
                    for (QQuickItem* text : texts) {
                        const QString family = text->property("font").value<QFont>().family();
                        // One label left in Onest fails the try. Other families, such as an icon
                        // font, neither fail nor count, and at least one Rubik label is required
                        // so that a window without text cannot pass.
                        if (family == u"Onest")
                            return false;
                        rubik += family == u"Rubik";
                    }
                    return rubik > 0;
                }());
            } });
    r.insert(QStringLiteral("scale"),
        { [](SettingsStore& s) { s.setUiScale(1.3); }, [](AppearanceScreenState& a) { a.chooseScale(1.3); },
            [](LookRun& run) {
                // The phone draws at 0.85 of the stored scale: 1.3 becomes 1.105 there and stays
                // 1.3 on the desktop.
                const double expected = run.layout() == Layout::phone ? 1.3 * 0.85 : 1.3;
                QCOMPARE(run.theme().scale(), expected);
                QQuickItem* content = run.app().item(QStringLiteral("layoutLoader"));
                QVERIFY(content);
                // Laid out smaller, painted back over the whole window.
                QVERIFY(qAbs(content->width() - run.app().window()->width() / expected) < 0.5);
                const QRectF painted = content->mapRectToScene(QRectF(QPointF(), content->size()));
                QVERIFY(qAbs(painted.width() - run.app().window()->width()) < 0.5);
            } });
    r.insert(QStringLiteral("icon shape"),
        { [](SettingsStore& s) { s.setIconShape(QStringLiteral("gem")); },
            [](AppearanceScreenState& a) { a.chooseIconShape(QStringLiteral("gem")); },
            [](LookRun& run) {
                QCOMPARE(IconShapes::of(run.app().engine())->activeIconShapeId(), QStringLiteral("gem"));
                checkFlagless(run, QStringLiteral("gem"), true);
            } });
    r.insert(QStringLiteral("light mode"),
        { [](SettingsStore& s) { s.setThemeMode(QStringLiteral("light")); },
            [](AppearanceScreenState& a) { a.chooseDark(false); },
            [](LookRun& run) {
                QCOMPARE(run.theme().themeMode(), ThemeMode::light);
                showsPalette(run, Brightness::light);
            } });
    r.insert(QStringLiteral("dark mode"),
        { [](SettingsStore& s) { s.setThemeMode(QStringLiteral("dark")); },
            [](AppearanceScreenState& a) { a.chooseDark(true); },
            [](LookRun& run) {
                QCOMPARE(run.theme().themeMode(), ThemeMode::dark);
                showsPalette(run, Brightness::dark);
            } });
    // With theming off the badge must be a circle in the neutral colour, whatever shape is stored.
    r.insert(QStringLiteral("themed icons off"),
        { [](SettingsStore& s) { s.setThemedIcons(false); }, [](AppearanceScreenState& a) { a.setThemedIcons(false); },
            [](LookRun& run) { checkFlagless(run, QStringLiteral("circle"), false); } });
    r.insert(QStringLiteral("haptics off"),
        { [](SettingsStore& s) { s.setHaptics(false); }, [](AppearanceScreenState& a) { a.setHaptics(false); },
            [](LookRun& run) {
                // The cast is unchecked and holds only while the application under test is given
                // the recording feedback.
                auto& recorder = static_cast<RecordingHapticFeedback&>(Haptics::of(run.app().engine())->feedback());
                // Cleared before the screen is opened, so requests from earlier steps do not count
                // but those made by the navigation itself do.
                recorder.clear();
                QVERIFY(run.openAppearance());
                run.app().tap(QStringLiteral("fontCard_montserrat"));
                VORN_TRY_COMPARE(run.controller().settings().font(), QStringLiteral("montserrat"));
                QVERIFY(recorder.requests().isEmpty());
            } });
    return r;
}

// QHash has no stable order, so this list fixes the order of the test rows. A setting added to
// rows() is not run until its name is here too.
const QStringList kRowOrder = { QStringLiteral("generated palette"), QStringLiteral("hand-made palette"),
    QStringLiteral("custom seed"), QStringLiteral("pure black"), QStringLiteral("font"), QStringLiteral("scale"),
    QStringLiteral("icon shape"), QStringLiteral("light mode"), QStringLiteral("dark mode"),
    QStringLiteral("themed icons off"), QStringLiteral("haptics off") };

} // namespace

// Each test works on a LookRun over a store file of its own. What the tests share is the process:
// the application palette and the platform flag, which cleanup() puts back, and the log, which
// lives as long as this object.
class TestLookApplied : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_log, which gets its address, so the clock is destroyed after the log.
    FakeClock m_logClock;
    std::unique_ptr<AppLog> m_log;
    QPalette m_palette;
    int m_runs = 0;

    // The counter rises before it is used, so the first store is settings1.json. A new name for
    // each call keeps one run's settings out of the next.
    QString freshStore() { return m_dir.filePath(QStringLiteral("settings%1.json").arg(++m_runs)); }

    void table()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("onScreen");
        const QList<std::pair<Layout, const char*>> layouts
            = { { Layout::desktop, "desktop" }, { Layout::phone, "phone" } };
        // Two layouts, eleven settings and two routes give 44 rows, named like "phone, scale,
        // stored". TV is not among them and has its own test below.
        for (const auto& [layout, name] : layouts)
            for (const QString& setting : kRowOrder)
                for (bool onScreen : { false, true })
                    QTest::addRow("%s, %s, %s", name, qPrintable(setting), onScreen ? "on the screen" : "stored")
                        << int(layout) << setting << onScreen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log = std::make_unique<AppLog>(&m_logClock, QString());
        // Taken before a test has changed it, as cleanup() restores this copy.
        m_palette = QGuiApplication::palette();
    }
    void cleanup()
    {
        // Runs after each data row, also after a failed one, so neither the palette nor the
        // Android flag leaks into the next.
        QGuiApplication::setPalette(m_palette);
        PlatformFlags::setAndroid(false);
    }

    void choiceShowsInTheWindow_data() { table(); }
    void choiceShowsInTheWindow()
    {
        QFETCH(int, layout);
        QFETCH(QString, setting);
        QFETCH(bool, onScreen);
        const Row row = rows().value(setting);
        // Rows such as "generated palette" choose no theme mode yet expect the light scheme, so
        // the platform's window colour is pinned to white before the start.
        QGuiApplication::setPalette(paletteWithWindow(Qt::white));
        LookRun run(freshStore());
        // The two routes differ in time: a stored choice is written before the application exists,
        // a choice on the screen is made while the window is already showing.
        if (!onScreen)
            run.store(row.stored);
        QVERIFY(run.start(Layout(layout)));
        if (onScreen) {
            AppearanceScreenState* look = run.openAppearance();
            QVERIFY(look);
            row.onScreen(*look);
        }
        row.check(run);
        // A failed comparison inside the check ends just the check, so the test has to stop itself
        // before it restarts.
        if (QTest::currentTestFailed())
            return;
        // The same holds after a restart over the same settings.
        run.stop();
        // For the on-screen rows this also proves that the choice was saved: the new controller
        // knows it only from the file that stop() flushed.
        QVERIFY(run.start(Layout(layout)));
        row.check(run);
    }

    // TV draws at the stored scale (no phone reduction) and turns the
    // shared controls to TV mode; the palette applies there too.
    void tvTakesTheStoredLook()
    {
        LookRun run(freshStore());
        run.store([](SettingsStore& s) {
            s.setPalette(QStringLiteral("violet"));
            s.setUiScale(1.0);
            s.setThemeMode(QStringLiteral("dark"));
        });
        QVERIFY(run.start(Layout::tv));
        QCOMPARE(run.app().shell().layoutName(), QStringLiteral("tv"));
        QVERIFY(SharedControls::of(run.app().engine())->isTvMode());
        QVERIFY(run.theme().tv());
        // The phone would show 0.85 for the same stored value.
        QCOMPARE(run.theme().scale(), 1.0);
        showsPalette(run, Brightness::dark);
        // A change of the stored scale reaches the TV window at once.
        QCoro::waitFor(run.controller().changeSetting([](SettingsStore& s) { s.setUiScale(1.2); }));
        QCOMPARE(run.theme().scale(), 1.2);
        QCOMPARE(run.app().item(QStringLiteral("uiScaleBox"))->property("effectiveScale").toDouble(), 1.2);
    }

    // "system" takes the platform's brightness at start and follows it.
    void systemModeFollowsThePlatform()
    {
        for (Layout layout : { Layout::desktop, Layout::phone }) {
            // Dark grey stands for a dark platform. It is set before the start, so the first check
            // covers the brightness taken at start-up and the later ones cover changes in the
            // running application.
            QGuiApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
            LookRun run(freshStore());
            run.store([](SettingsStore& s) { s.setThemeMode(QStringLiteral("system")); });
            QVERIFY(run.start(layout));
            QCOMPARE(run.theme().themeMode(), ThemeMode::system);
            showsPalette(run, Brightness::dark);
            QGuiApplication::setPalette(paletteWithWindow(QColor(0xF0, 0xF0, 0xF0)));
            VORN_TRY_VERIFY(!run.theme().dark());
            showsPalette(run, Brightness::light);
            // Back to dark in the same run, so following is checked in both directions.
            QGuiApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
            VORN_TRY_VERIFY(run.theme().dark());
        }
    }

    // The scale follows every step of the slider while it is dragged.
    void scaleFollowsTheSliderLive()
    {
        LookRun run(freshStore());
        QVERIFY(run.start(Layout::desktop));
        AppearanceScreenState* look = run.openAppearance();
        QVERIFY(look);
        QQuickItem* box = run.app().item(QStringLiteral("uiScaleBox"));
        for (double step : { 0.85, 0.925, 1.1, 1.4 }) {
            look->chooseScale(step);
            // Compared without a retry: the scale has to be there when chooseScale returns. On the
            // desktop no phone factor applies, so the effective scale equals the step.
            QCOMPARE(box->property("effectiveScale").toDouble(), step);
        }
    }

    // Haptics come back on through a change and after a backup import.
    void hapticsFollowChangesAndImport()
    {
        LookRun run(freshStore());
        run.store([](SettingsStore& s) { s.setHaptics(false); });
        QVERIFY(run.start(Layout::phone));
        Haptics* haptics = Haptics::of(run.app().engine());
        QVERIFY(!haptics->hapticsEnabled());
        AppearanceScreenState* look = run.openAppearance();
        QVERIFY(look);
        look->setHaptics(true);
        QVERIFY(haptics->hapticsEnabled());
        auto& recorder = static_cast<RecordingHapticFeedback&>(haptics->feedback());
        // Drops what navigation and the switch itself may have recorded, so the tap below must
        // account for exactly one request.
        recorder.clear();
        run.app().tap(QStringLiteral("fontCard_rubik"));
        VORN_TRY_COMPARE(recorder.requests().size(), 1);
        // An import writes the store behind the controller's back.
        run.controller().settings().setHaptics(false);
        // Writing straight to the settings skips changeSetting, so the application has not heard
        // of it and haptics are still on. The reload is what brings the stored value in.
        QVERIFY(haptics->hapticsEnabled());
        QCoro::waitFor(run.controller().reloadAfterImport());
        QVERIFY(!haptics->hapticsEnabled());
    }

    // A settings change that leaves the look alone builds no theme, and a
    // palette change builds each brightness once.
    void unchangedSignatureKeepsTheThemes()
    {
        LookRun run(freshStore());
        QVERIFY(run.start(Layout::desktop));
        RootAppState* root = run.root();
        QVERIFY(root);
        // The start has already built themes, so the test counts from here instead of from zero.
        const int builds = root->themeBuilder()->buildCount();
        QSignalSpy changed(&run.theme(), &Theme::changed);
        QCoro::waitFor(run.controller().changeSetting([](SettingsStore& s) { s.setShowTraffic(false); }));
        QCOMPARE(root->themeBuilder()->buildCount(), builds);
        QCOMPARE(changed.count(), 0);
        QCoro::waitFor(run.controller().changeSetting([](SettingsStore& s) { s.setPalette(QStringLiteral("mint")); }));
        // Two more builds, one light and one dark, but a single changed signal for the pair.
        QCOMPARE(root->themeBuilder()->buildCount(), builds + 2);
        QCOMPARE(changed.count(), 1);
    }

    // The platform's colours take over while the stored flag is on, and the
    // festive layer stays off then; turning the flag off brings the palette back.
    void platformColoursWhileTheFlagIsOn()
    {
        LookRun run(freshStore());
        run.store([](SettingsStore& s) {
            s.setAndroidColors(true);
            s.setPalette(QStringLiteral("new_year"));
        });
        QVERIFY(run.start(Layout::desktop));
        RootAppState* root = run.root();
        QVERIFY(root);
        // The stored palette is the festive one, so it is the flag that keeps the layer off here;
        // the same palette turns it on at the end.
        QVERIFY(!root->festive());
        QVERIFY(!run.app().item(QStringLiteral("particles")));
        root->platformColors().setAccent(0xFF00AA55);
        // The accent is set on the colours object directly, so the test asks the root for the
        // rebuild itself before it compares.
        root->build();
        // The expected scheme goes through the same harmonizing step. The dereference relies on
        // the accent set above, without which there may be no dynamic scheme to read.
        const ColorScheme dynamic = harmonizeDynamicScheme(*root->platformColors().dynamicScheme(Brightness::light));
        QCOMPARE(rgb(run.theme().primary()), dynamic[ColorRole::primary]);
        VORN_TRY_COMPARE(run.windowColour(), dynamic[ColorRole::surface]);
        QCoro::waitFor(run.controller().changeSetting([](SettingsStore& s) { s.disableAndroidColors(); }));
        QVERIFY(root->festive());
        // The particles may appear a little after festive() turns true, so the item is waited for.
        VORN_TRY_VERIFY(run.app().item(QStringLiteral("particles")));
        showsPalette(run, Brightness::light);
    }

    // shots/look-applied/: the desktop and phone homes in each look.
    void shots()
    {
        struct Look {
            const char* name;
            StoreStep step;
        };
        // Nine looks on two layouts give 18 pictures. The name becomes part of the shot's name, so
        // it must stay unique within the list.
        const QList<Look> looks = {
            { "default", [](SettingsStore&) {} },
            { "generated-sunset", [](SettingsStore& s) { s.setPalette(QStringLiteral("sunset")); } },
            { "handmade-tesk", [](SettingsStore& s) { s.setPalette(QStringLiteral("tesk_design")); } },
            { "custom-seed",
                [](SettingsStore& s) {
                    s.setCustomSeed(0xFF8D6E63);
                    s.setPalette(QStringLiteral("custom"));
                } },
            { "pure-black",
                [](SettingsStore& s) {
                    s.setAmoled(true);
                    s.setThemeMode(QStringLiteral("dark"));
                } },
            { "scale-085", [](SettingsStore& s) { s.setUiScale(0.85); } },
            { "scale-130", [](SettingsStore& s) { s.setUiScale(1.3); } },
            { "font-comfortaa", [](SettingsStore& s) { s.setFont(QStringLiteral("comfortaa")); } },
            { "shape-flower", [](SettingsStore& s) { s.setIconShape(QStringLiteral("flower")); } },
        };
        for (Layout layout : { Layout::desktop, Layout::phone }) {
            for (const Look& look : looks) {
                QGuiApplication::setPalette(paletteWithWindow(Qt::white));
                // A new store for each picture, so a look holds just its own settings on top of
                // the defaults.
                LookRun run(freshStore());
                run.store(look.step);
                QVERIFY(run.start(layout, true));
                run.app().shot(QStringLiteral("look-applied"),
                    layout == Layout::desktop ? QStringLiteral("desktop-home") : QStringLiteral("phone-home"),
                    QString::fromLatin1(look.name));
            }
        }
    }

    // Figures, printed: a palette change from changeSetting to the next
    // frame beside 5,000 locations, and what the root's rebuild adds to a
    // change that leaves the look alone.
    void costOfAChange()
    {
        LookRun run(freshStore());
        QVERIFY(run.start(Layout::desktop));
        QList<Location> many;
        // The names are unique, while the ports run from 1000 to 1999 and then repeat, which keeps
        // them within 16 bits.
        for (int i = 0; i < 5000; ++i)
            many.append(socksLocation(QStringLiteral("Место %1").arg(i), quint16(1000 + i % 1000)));
        run.controller().setLocations(many);
        run.controller().notify();
        // Lets the long list settle first, so its own work is not counted in the first
        // measurement.
        settleAnimations(run.app().window(), 300);
        RootAppState* root = run.root();
        QQuickWindow* window = run.app().window();
        // Worst of three: the GUI thread's time in changeSetting and the time to the next frame.
        const auto timeChange = [&](const std::function<void(SettingsStore&, int)>& setter) {
            qint64 inCall = 0;
            qint64 toFrame = 0;
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer timer;
                bool swapped = false;
                // The slot refers to a local of this round, so the connection must be cut before
                // the round ends; a later frame would otherwise write to a dead variable.
                const auto c = connect(window, &QQuickWindow::frameSwapped, this, [&] { swapped = true; });
                timer.start();
                QCoro::waitFor(run.controller().changeSetting([&](SettingsStore& s) { setter(s, i); }));
                inCall = std::max(inCall, timer.nsecsElapsed());
                // Asks for a frame even when the change altered nothing on screen; without it
                // there might be no swap to wait for. The timer keeps running, so the time to the
                // frame includes the time in the call.
                window->update();
                QTest::qWaitFor([&] { return swapped; });
                toFrame = std::max(toFrame, timer.nsecsElapsed());
                disconnect(c);
            }
            return std::pair(inCall / 1e6, toFrame / 1e6);
        };
        const QStringList palettes = { QStringLiteral("ocean"), QStringLiteral("sunset"), QStringLiteral("mint") };
        // Each of the three rounds picks a different palette, so no round repeats the one before
        // it and finds its themes kept.
        const auto palette = timeChange([&](SettingsStore& s, int i) { s.setPalette(palettes[i]); });
        const auto other = timeChange([](SettingsStore& s, int i) { s.setShowTraffic(i % 2); });
        // The root's own part: a rebuild with a new palette, and one that finds the kept themes.
        QElapsedTimer timer;
        timer.start();
        // Written past changeSetting, so the application is not told and the build() below does
        // the rebuild inside the timed span.
        run.controller().settings().setPalette(QStringLiteral("amber"));
        root->build();
        const double lookRebuildMs = timer.nsecsElapsed() / 1e6;
        constexpr int kRounds = 200;
        timer.restart();
        // Nothing changes between the rounds, so each call should find the themes it already has.
        // One call is too short to time well, so 200 are averaged.
        for (int i = 0; i < kRounds; ++i)
            root->build();
        // From nanoseconds to microseconds for each round: 2,000,000 ns in total would give 10.
        const double keptUs = timer.nsecsElapsed() / 1000.0 / kRounds;
        qInfo("palette change: %.2f ms in changeSetting, %.2f ms to the next frame, of which the root's rebuild "
              "%.2f ms; a change that leaves the look alone: %.2f ms in changeSetting, %.2f ms to the next frame, "
              "of which the root's rebuild %.1f us",
            palette.first, palette.second, lookRebuildMs, other.first, other.second, keptUs);
        // The one figure with a limit: a rebuild that keeps its themes must average under a
        // millisecond. The others are just printed.
        QVERIFY(keptUs < 1000);
    }
};

QTEST_MAIN(TestLookApplied)
#include "tst_lookapplied.moc"
