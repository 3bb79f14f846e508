/*
 * Checks how ThemeBuilder turns stored settings, an optional platform colour scheme and the TV
 * answer into ThemeData, and when it reuses an earlier result. init gives each test and data row
 * an empty settings store, and builder() puts a new builder on top of it. Tests then change a
 * setting between themeFor calls and read buildCount to see whether the signature forced a
 * rebuild. The remaining tests cover the error colour harmonising, the pure black ramp, font ids,
 * button styles and the stored theme mode.
 */
#include "store/settingsstore.h"
#include "look/hct.h"
#include "look/palettepreset.h"
#include "look/platformcolors.h"
#include "look/themebuilder.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;

class TestThemeBuilder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;
    // The settings hold a plain pointer to this store and to the clock, so both are declared
    // earlier and destroyed later than the settings.
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<SettingsStore> m_settings;
    // Read through the builder's callback when a theme or signature is asked for, so a test can
    // change it after the builder exists.
    bool m_tv = false;

    SettingsStore& settings() { return *m_settings; }
    // Each call makes a separate builder whose count starts at 0. A test that counts builds or
    // relies on reuse must keep one in a variable.
    ThemeBuilder builder()
    {
        return ThemeBuilder(m_settings.get(), [this] { return m_tv; });
    }
    // Makes a scheme from an accent as the platform would deliver it. Callers may dereference the
    // result, since the accent has been set.
    static std::optional<ColorScheme> platformScheme(QRgb accent, Brightness b)
    {
        PlatformColors colors;
        colors.setAccent(accent);
        return colors.dynamicScheme(b);
    }

private Q_SLOTS:
    void init()
    {
        m_tv = false;
        // The settings go before the store they point to. Both must be gone before the file is
        // deleted, and the file before a new store opens it, or values from the previous test
        // would carry over.
        m_settings.reset();
        m_kv.reset();
        QFile::remove(m_dir.filePath("s.json"));
        m_kv = std::make_unique<KeyValueStore>(m_dir.filePath("s.json"));
        m_settings = std::make_unique<SettingsStore>(m_kv.get(), &m_clock);
    }
    void cleanup() { PlatformFlags::setAndroid(false); }

    void signatureJoinsTheNineValues()
    {
        ThemeBuilder b = builder();
        // The order is palette, pure black flag, custom seed, font, four platform colours and the
        // TV flag. Anything absent is written as null, so the number of fields stays nine.
        QCOMPARE(b.signature(std::nullopt), QStringLiteral("vorn|false|null|system|null|null|null|null|false"));
        settings().setPalette("custom");
        settings().setAmoled(true);
        settings().setCustomSeed(0xFF112233);
        settings().setFont("rubik");
        m_tv = true;
        const ColorScheme dynamic = *platformScheme(0xFF4285F4, Brightness::light);
        // Colours appear as unsigned decimal numbers, so the seed 0xFF112233 is written as
        // 4279312947.
        const QString expected = QStringLiteral("custom|true|%1|rubik|%2|%3|%4|%5|true")
                                     .arg(0xFF112233u)
                                     .arg(dynamic[ColorRole::primary])
                                     .arg(dynamic[ColorRole::surface])
                                     .arg(dynamic[ColorRole::secondary])
                                     .arg(dynamic[ColorRole::tertiary]);
        // Platform colours are not switched on here, yet they show up: signature reports the
        // scheme it is handed, and leaving it out is up to themeFor.
        QCOMPARE(b.signature(dynamic), expected);
    }

    void unchangedSignatureBuildsNothing()
    {
        ThemeBuilder b = builder();
        const ThemeData light = b.themeFor(Brightness::light, std::nullopt);
        const ThemeData dark = b.themeFor(Brightness::dark, std::nullopt);
        // The signature says nothing about brightness, so light and dark are remembered side by
        // side; asking for one must not push out the other.
        QCOMPARE(b.buildCount(), 2);
        // Settings outside the signature never rebuild.
        settings().setUiScale(1.2);
        settings().setThemeMode("dark");
        QCOMPARE(b.themeFor(Brightness::light, std::nullopt), light);
        QCOMPARE(b.themeFor(Brightness::dark, std::nullopt), dark);
        QCOMPARE(b.buildCount(), 2);

        settings().setPalette("ocean");
        const ThemeData ocean = b.themeFor(Brightness::light, std::nullopt);
        // Three, not four: only the brightness asked for is rebuilt, and the dark theme waits
        // until it is requested.
        QCOMPARE(b.buildCount(), 3);
        QCOMPARE(ocean.scheme, paletteScheme("ocean", Brightness::light, std::nullopt));
        QVERIFY(ocean.scheme != light.scheme);
    }

    void dynamicColoursIgnoredWhileSwitchedOff()
    {
        ThemeBuilder b = builder();
        const auto dynamic = platformScheme(0xFFFF0000, Brightness::light);
        const ThemeData plain = b.themeFor(Brightness::light, std::nullopt);
        QCOMPARE(b.themeFor(Brightness::light, dynamic), plain);
        // The second call passes a scheme and still builds nothing, so the ignored colours must be
        // left out before the signatures are compared.
        QCOMPARE(b.buildCount(), 1);

        settings().setAndroidColors(true);
        const ThemeData withDynamic = b.themeFor(Brightness::light, dynamic);
        QCOMPARE(b.buildCount(), 2);
        QCOMPARE(withDynamic.scheme[ColorRole::primary], (*dynamic)[ColorRole::primary]);
        // The platform scheme is used in its harmonised form, which leaves primary as it was.
        QCOMPARE(withDynamic.scheme, harmonizeDynamicScheme(*dynamic));
    }

    void harmonisationTurnsOnlyTheErrorRoles()
    {
        ColorScheme scheme = *platformScheme(0xFF3A86FF, Brightness::dark);
        const ColorScheme harmonised = harmonizeDynamicScheme(scheme);
        const QRgb primary = scheme[ColorRole::primary];
        // Walks the whole scheme by index, which works because a role's enum value is its position
        // in colors.
        for (size_t i = 0; i < scheme.colors.size(); ++i) {
            const ColorRole r = static_cast<ColorRole>(i);
            const bool errorRole = r == ColorRole::error || r == ColorRole::onError || r == ColorRole::errorContainer
                || r == ColorRole::onErrorContainer;
            QCOMPARE(harmonised[r], errorRole ? harmonizeColor(scheme[r], primary) : scheme[r]);
        }
        QVERIFY(harmonised[ColorRole::error] != scheme[ColorRole::error]);
        // The hue turns by at most 15 degrees, chroma and tone stay.
        const Hct before = Hct::fromArgb(scheme[ColorRole::error]);
        const Hct after = Hct::fromArgb(harmonised[ColorRole::error]);
        // The extra half degree allows for rounding to 8-bit channels, after which the hue read
        // back is slightly off.
        QVERIFY(std::abs(after.hue() - before.hue()) <= 15.5);
        QVERIFY(std::abs(after.tone() - before.tone()) < 1);

        // A role equal to primary stays exactly as it is.
        scheme[ColorRole::errorContainer] = primary;
        // With no difference in hue there is nothing to turn, and the round trip through hue,
        // chroma and tone must not shift the colour by even one step.
        QCOMPARE(harmonizeDynamicScheme(scheme)[ColorRole::errorContainer], primary);
    }

    void pureBlackDarkRamp()
    {
        settings().setAmoled(true);
        ThemeBuilder b = builder();
        const ThemeData dark = b.themeFor(Brightness::dark, std::nullopt);
        const ColorScheme plain = paletteScheme("vorn", Brightness::dark, std::nullopt);
        const std::pair<ColorRole, QRgb> ramp[] = {
            { ColorRole::surface, 0xFF000000 },
            { ColorRole::surfaceDim, 0xFF000000 },
            { ColorRole::surfaceContainerLowest, 0xFF000000 },
            { ColorRole::surfaceContainerLow, 0xFF080808 },
            { ColorRole::surfaceContainer, 0xFF0F0F0F },
            { ColorRole::surfaceContainerHigh, 0xFF161616 },
            { ColorRole::surfaceContainerHighest, 0xFF1E1E1E },
        };
        // Starts from the plain palette and replaces only the seven ramp roles, so the comparison
        // also proves that the other roles are untouched.
        ColorScheme expected = plain;
        for (const auto& [role, color] : ramp)
            expected[role] = color;
        QCOMPARE(dark.scheme, expected);
        QCOMPARE(dark.scheme[ColorRole::surfaceBright], plain[ColorRole::surfaceBright]);

        // Light mode: the flag is in the signature, so it rebuilds, with the colours unchanged.
        settings().setAmoled(false);
        // A new builder, so its count starts at 0 and the two light builds below are the only ones
        // in it.
        ThemeBuilder b2 = builder();
        const ThemeData lightBefore = b2.themeFor(Brightness::light, std::nullopt);
        settings().setAmoled(true);
        const ThemeData lightAfter = b2.themeFor(Brightness::light, std::nullopt);
        QCOMPARE(b2.buildCount(), 2);
        QCOMPARE(lightAfter.scheme, lightBefore.scheme);
    }

    void pureBlackAppliesToDynamicSchemes()
    {
        settings().setAmoled(true);
        settings().setAndroidColors(true);
        ThemeBuilder b = builder();
        const auto dynamic = platformScheme(0xFF6750A4, Brightness::dark);
        const ThemeData dark = b.themeFor(Brightness::dark, dynamic);
        QCOMPARE(dark.scheme[ColorRole::surface], 0xFF000000u);
        QCOMPARE(dark.scheme[ColorRole::surfaceContainerHighest], 0xFF1E1E1Eu);
        // Primary passes unchanged through both the harmonising and the black ramp.
        QCOMPARE(dark.scheme[ColorRole::primary], (*dynamic)[ColorRole::primary]);
    }

    void fontFamilies_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("family");
        QTest::newRow("system") << "system"
                                << "Onest";
        QTest::newRow("comfortaa") << "comfortaa"
                                   << "Comfortaa";
        QTest::newRow("montserrat") << "montserrat"
                                    << "Montserrat";
        QTest::newRow("rubik") << "rubik"
                               << "Rubik";
        // Ids that are not known fall back to Onest. Matching is exact, so "Rubik" with a capital
        // letter is unknown as well.
        QTest::newRow("unknown") << "helvetica"
                                 << "Onest";
        QTest::newRow("empty") << ""
                               << "Onest";
        QTest::newRow("case differs") << "Rubik"
                                      << "Onest";
    }
    void fontFamilies()
    {
        QFETCH(QString, id);
        QFETCH(QString, family);
        // The mapping is checked on its own first, then through a stored setting, which shows that
        // themeFor uses the same rule.
        QCOMPARE(fontFamilyForId(id), family);
        settings().setFont(id);
        QCOMPARE(builder().themeFor(Brightness::light, std::nullopt).fontFamily, family);
    }

    void buttonStyleByFormFactor_data()
    {
        QTest::addColumn<bool>("android");
        QTest::addColumn<bool>("tv");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("iconButtons");
        // Only the ordinary buttons become compact on the desktop; icon buttons stay standard. On
        // a TV both take the focus style, although Android is set there too. The styles are stored
        // as int so that the enum needs no meta type.
        QTest::newRow("desktop") << false << false << int(ButtonStyle::compact) << int(ButtonStyle::standard);
        QTest::newRow("phone") << true << false << int(ButtonStyle::standard) << int(ButtonStyle::standard);
        QTest::newRow("tv") << true << true << int(ButtonStyle::tvFocus) << int(ButtonStyle::tvFocus);
    }
    void buttonStyleByFormFactor()
    {
        QFETCH(bool, android);
        QFETCH(bool, tv);
        QFETCH(int, buttons);
        QFETCH(int, iconButtons);
        PlatformFlags::setAndroid(android);
        m_tv = tv;
        const ThemeData theme = builder().themeFor(Brightness::dark, std::nullopt);
        QCOMPARE(int(theme.buttons), buttons);
        QCOMPARE(int(theme.iconButtons), iconButtons);
        QCOMPARE(theme.desktop, !android);
        QCOMPARE(theme.tv, tv);
    }

    void tvFocusStyle()
    {
        const ColorScheme scheme = paletteScheme("tesk_design", Brightness::light, std::nullopt);
        const TvFocusButtonStyle style = tvFocusButtonStyle(scheme);
        QCOMPARE(style.background, 0xFF1C3A1Bu);
        QCOMPARE(style.foreground, 0xFFE9F4E6u);
        QCOMPARE(style.border, 0xFF1C3A1Bu);
        // Alpha is zero, so the overlay is fully transparent and adds no tint to the button.
        QCOMPARE(style.overlay, 0x00000000u);
        QCOMPARE(style.borderWidth, 2.0);
    }

    void themeModeFromStoredText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << "light" << int(ThemeMode::light);
        QTest::newRow("dark") << "dark" << int(ThemeMode::dark);
        QTest::newRow("system") << "system" << int(ThemeMode::system);
        // Text that names no mode gives system rather than an error, so a damaged settings file
        // still yields a usable theme.
        QTest::newRow("damaged") << "Dark!" << int(ThemeMode::system);
    }
    void themeModeFromStoredText()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        // Stored before initThemeMode is called, since that call is what turns the text into the
        // notifier's first value.
        settings().setThemeMode(stored);
        ThemeBuilder b = builder();
        QCOMPARE(int(b.initThemeMode()->value()), mode);
    }

    void setThemeModeNotifiesAndStores()
    {
        ThemeBuilder b = builder();
        ThemeModeNotifier* mode = b.initThemeMode();
        QCOMPARE(mode->value(), ThemeMode::system);
        QSignalSpy spy(mode, &ThemeModeNotifier::changed);
        b.setThemeMode(ThemeMode::dark);
        // Repeats the same value on purpose: the count must stay at one.
        b.setThemeMode(ThemeMode::dark);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(mode->value(), ThemeMode::dark);
        QCOMPARE(settings().themeMode(), QStringLiteral("dark"));
        // Asking again returns the same notifier, so connections made to it earlier go on working.
        QCOMPARE(b.initThemeMode(), mode);
    }
};

QTEST_GUILESS_MAIN(TestThemeBuilder)
#include "tst_themebuilder.moc"
