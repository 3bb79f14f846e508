/*
 * Follows the theme from its colour and font getters, through a rebuild from stored settings, to
 * the pixels of a real window. A Theme holds a light and a dark ThemeData, and the theme mode
 * together with the system's dark flag picks the one its getters read. Counting the changed signal
 * shows that equal input stays silent. The font test relies on the process-wide font database, so
 * it has to stay the first slot: later tests ask for families that it expects to be absent.
 */
#include "look/contrast.h"
#include "look/hct.h"
#include "look/palettepreset.h"
#include "look/platformcolors.h"
#include "look/theme.h"
#include "look/themebuilder.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;

namespace {

// Only brightness, palette and font vary; the other arguments are fixed, so two results differ
// only in what a test names.
ThemeData themeOf(const QString& palette, Brightness b, const QString& font = QStringLiteral("system"))
{
    return buildThemeData(b, false, std::nullopt, std::nullopt, font, true, palette, false);
}

// A small page whose every colour comes from the theme.
const char* kPage = R"(
import QtQuick
import Vorn.Look
Window {
    width: 120; height: 60; visible: true
    color: Theme.surface
    Rectangle { x: 60; width: 60; height: 30; color: Theme.primary }
    Rectangle { x: 60; y: 30; width: 60; height: 30; color: Theme.surfaceContainerHighest }
    Rectangle { x: 0; y: 40; width: 20; height: 20; color: Theme.error }
    Text { x: 4; y: 4; text: "Тема"; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 16 }
}
)";

} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A family is registered when the theme first asks for it, never before.
    void fontsAreRegisteredWhenAskedFor()
    {
        // The theme is built before the list is taken, so the check also proves that construction
        // alone registers none of these families.
        Theme theme;
        const QStringList before = QFontDatabase::families();
        for (const char* family : { "Onest", "Comfortaa", "Montserrat", "Rubik", "Material Symbols Rounded",
                 "Material Symbols Rounded Filled" })
            QVERIFY2(!before.contains(QString(family)), family);
        // This getter call is what registers Onest; the style count on the next line depends on it
        // having run.
        QCOMPARE(theme.fontFamily(), QStringLiteral("Onest"));
        // Several styles mean the family arrived with its weights, not as a single face.
        QVERIFY(QFontDatabase::styles("Onest").size() >= 6);
        // Only the family in use is loaded. The same is checked for Comfortaa after the switch to
        // Rubik.
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Rubik")));
        theme.setThemes(themeOf("ocean", Brightness::light, "rubik"), themeOf("ocean", Brightness::dark, "rubik"));
        QCOMPARE(theme.fontFamily(), QStringLiteral("Rubik"));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Rubik")));
        QVERIFY(QFontDatabase::styles("Rubik").size() >= 6);
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Comfortaa")));
        QCOMPARE(theme.iconFontFamily(), QStringLiteral("Material Symbols Rounded Filled"));
        QCOMPARE(theme.outlinedIconFontFamily(), QStringLiteral("Material Symbols Rounded"));
        // Both icon instances carry the icons the screens name by code point (0xE5C8: forward arrow).
        for (const QString& family : { theme.iconFontFamily(), theme.outlinedIconFontFamily() })
            QVERIFY(QFontMetrics(QFont(family)).inFont(QChar(0xE5C8)));
    }

    // A fixed colour that fails as text takes a tone of its own hue that
    // reads on every surface; one that reads already stays as it is.
    void textToneReadsOnEverySurface_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fixed");
        QTest::addColumn<bool>("kept");
        // This green reaches only about 2.3 against white, so light mode must replace it, while
        // the same colour already reads on the dark surfaces and is kept.
        QTest::newRow("green, light") << false << QColor(0x3f, 0xbf, 0x7f) << false;
        QTest::newRow("amber, light") << false << QColor(0xe0, 0xa0, 0x30) << false;
        QTest::newRow("green, dark") << true << QColor(0x3f, 0xbf, 0x7f) << true;
        QTest::newRow("near black, light") << false << QColor(0x12, 0x2f, 0x33) << true;
    }
    void textToneReadsOnEverySurface()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, fixed);
        QFETCH(bool, kept);
        Theme theme;
        // No themes are set here, so the surfaces are those a new Theme starts with.
        theme.setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        const QColor tone = theme.textTone(fixed);
        QCOMPARE(tone == fixed, kept);
        // Two backgrounds are tried, as a tone that reads on the plain surface can still fail on a
        // container colour. The ratio is worked out from HCT tones, and 4.5 is the usual minimum
        // for body text.
        for (const QColor& back : { theme.surface(), theme.surfaceContainerHighest() })
            QVERIFY(
                contrast::ratioOfTones(Hct::fromArgb(tone.rgba()).tone(), Hct::fromArgb(back.rgba()).tone()) >= 4.5);
        // A new tone rounded to 8-bit channels can shift its hue slightly, hence a tolerance of 3
        // degrees and not equality.
        if (!kept)
            QVERIFY(std::abs(Hct::fromArgb(tone.rgba()).hue() - Hct::fromArgb(fixed.rgba()).hue()) < 3);
    }

    void modeChoosesTheTheme()
    {
        Theme theme;
        const ThemeData light = themeOf("ocean", Brightness::light, "rubik");
        const ThemeData dark = themeOf("ocean", Brightness::dark, "rubik");
        QSignalSpy changed(&theme, &Theme::changed);
        theme.setThemes(light, dark);
        // Both themes arrive in one call and raise one signal, not one each.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(theme.primary().rgba(), light.scheme[ColorRole::primary]);
        QCOMPARE(theme.fontFamily(), QStringLiteral("Rubik"));

        // The mode has not been set yet, so the theme follows the system flag and turns dark.
        theme.setSystemDark(true);
        QVERIFY(theme.dark());
        QCOMPARE(theme.surface().rgba(), dark.scheme[ColorRole::surface]);
        // The system flag is still true here: an explicit mode outranks it. The dark case below
        // proves the reverse with the flag false.
        theme.setThemeMode(ThemeMode::light);
        QVERIFY(!theme.dark());
        QCOMPARE(theme.onInverseSurface().rgba(), light.scheme[ColorRole::onInverseSurface]);
        theme.setThemeMode(ThemeMode::dark);
        theme.setSystemDark(false);
        QVERIFY(theme.dark());
        QCOMPARE(theme.roleColor("outlineVariant").rgba(), dark.scheme[ColorRole::outlineVariant]);
        // An unknown role name yields an invalid colour, which callers can test for.
        QVERIFY(!theme.roleColor("nope").isValid());

        // The same themes again change nothing.
        const int before = changed.count();
        // Equality of the data decides, so handing over the same pair again raises no signal.
        theme.setThemes(light, dark);
        QCOMPARE(changed.count(), before);
    }

    void refreshFromTheBuilder()
    {
        // The store lives in a temporary folder, so each run starts from empty settings. Store,
        // settings and builder are handed pointers to the objects before them, so this order of
        // declaration keeps those alive long enough.
        QTemporaryDir dir;
        KeyValueStore kv(dir.filePath("s.json"));
        FakeClock clock;
        SettingsStore settings(&kv, &clock);
        settings.setPalette("mint");
        settings.setThemeMode("dark");
        settings.setFont("comfortaa");
        ThemeBuilder builder(&settings, [] { return false; });
        PlatformColors platform;
        Theme theme;
        QSignalSpy changed(&theme, &Theme::changed);

        // Mode, scale, palette and font all take effect in this one refresh, yet it raises a
        // single signal.
        theme.refresh(builder, platform, 1.1, false);
        QCOMPARE(changed.count(), 1);
        QVERIFY(theme.dark());
        QCOMPARE(theme.scale(), 1.1);
        QCOMPARE(theme.primary().rgba(), paletteScheme("mint", Brightness::dark, std::nullopt)[ColorRole::primary]);
        QCOMPARE(theme.labelMedium().family(), QStringLiteral("Comfortaa"));
        // The size is 12 although the scale is 1.1, so the font getter does not apply the scale
        // itself.
        QCOMPARE(theme.labelMedium().pixelSize(), 12);
        QCOMPARE(theme.labelMedium().weight(), QFont::Medium);

        // Nothing changed: no notification and no new build.
        theme.refresh(builder, platform, 1.1, false);
        QCOMPARE(changed.count(), 1);
        // Both builds date from the first refresh; the second one reused them.
        QCOMPARE(builder.buildCount(), 2);

        // The injected accent colour counts only while platform colours are on.
        platform.setAccent(0xFF6750A4);
        // The accent is known but the setting is still off, so the count stays at 1.
        theme.refresh(builder, platform, 1.1, false);
        QCOMPARE(changed.count(), 1);
        settings.setAndroidColors(true);
        theme.refresh(builder, platform, 1.1, false);
        QCOMPARE(changed.count(), 2);
        // dynamicScheme returns an optional; reading it directly relies on the accent set above.
        QCOMPARE(theme.primary().rgba(), (*platform.dynamicScheme(Brightness::dark))[ColorRole::primary]);

        // The flag is global to the process. It is cleared before the comparison because a failed
        // QCOMPARE returns at once and would leave it set for later tests.
        PlatformFlags::setAndroid(true);
        theme.refresh(builder, platform, 1.0, false);
        PlatformFlags::setAndroid(false);
        // On Android the requested 1.0 comes out as 0.85.
        QCOMPARE(theme.scale(), 0.85);
    }

    void screenshotShowsTheThemeColours()
    {
        QQmlEngine engine;
        prepareQmlEngine(engine);
        // The page's bindings read the theme that belongs to this engine, so the test has to
        // change that object and not one of its own.
        Theme* theme = Theme::of(engine);
        QVERIFY(theme);
        theme->setThemes(themeOf("sunset", Brightness::light), themeOf("sunset", Brightness::dark));
        theme->setThemeMode(ThemeMode::light);

        QQmlComponent component(&engine);
        component.setData(kPage, QUrl("qrc:/page.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // A failed comparison leaves only this lambda, so the dark pass still runs after a failed
        // light one.
        auto check = [&](const ThemeData& expected) {
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            // Points are in logical units while the image is in device pixels: at a ratio of 2,
            // (90, 15) is read at (180, 30). Alpha is forced to opaque to match the scheme's
            // values.
            const auto pixel = [&](int x, int y) {
                const qreal dpr = image.devicePixelRatio();
                return image.pixel(int(x * dpr), int(y * dpr)) | 0xFF000000u;
            };
            const ColorScheme& s = expected.scheme;
            // The last three points are the centres of their rectangles, such as (90, 15) in
            // 60..120 by 0..30, which keeps them clear of blended edges.
            QCOMPARE(pixel(40, 20), s[ColorRole::surface]);
            QCOMPARE(pixel(90, 15), s[ColorRole::primary]);
            QCOMPARE(pixel(90, 45), s[ColorRole::surfaceContainerHighest]);
            QCOMPARE(pixel(10, 50), s[ColorRole::error]);
            // Reached only when all four colours match, so a saved picture shows a page that
            // passed.
            image.save(QDir::temp().filePath(
                expected.brightness() == Brightness::dark ? "vorn_theme_dark.png" : "vorn_theme_light.png"));
        };
        check(theme->lightTheme());
        // Bindings follow the theme: switching the mode repaints in the dark colours.
        theme->setThemeMode(ThemeMode::dark);
        // No wait is needed after the switch, since grabWindow renders the scene anew.
        check(theme->darkTheme());
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
