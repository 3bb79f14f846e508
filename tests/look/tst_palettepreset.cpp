/*
 * Pins the colours that a palette id and a brightness lead to. Hand-made tables are checked role
 * by role, while seeded schemes are rebuilt here from their two sources: listed roles come from
 * the base scheme through retintColor, the others from dynamicScheme. Further checks compare
 * paletteScheme with schemeFromSeed, with its own results for other ids and with simple rules such
 * as equal channels for grey. Many single colours go through hex, so a mismatch prints as text
 * with its alpha.
 */
#include "store/settingsstore.h"
#include "look/dynamicscheme.h"
#include "look/palettepreset.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vorn;

Q_DECLARE_METATYPE(vorn::Brightness)

namespace {

// Pads to eight digits, so a small or zero alpha keeps its place: 0x000A0B0C becomes #000A0B0C.
QString hex(QRgb value)
{
    return QStringLiteral("#%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

ColorRole role(const char* name)
{
    return *colorRoleByName(name);
}

// The roles schemeFromSeed takes from the base scheme and recolours. Roles left out, such as
// secondary, tertiary and error, come from the generated scheme instead, so a change to that split
// in the product code needs the same change here.
constexpr ColorRole kRetinted[] = { ColorRole::primary, ColorRole::onPrimary, ColorRole::primaryContainer,
    ColorRole::onPrimaryContainer, ColorRole::secondaryContainer, ColorRole::onSecondaryContainer, ColorRole::surface,
    ColorRole::onSurface, ColorRole::onSurfaceVariant, ColorRole::surfaceContainerLowest,
    ColorRole::surfaceContainerLow, ColorRole::surfaceContainer, ColorRole::surfaceContainerHigh,
    ColorRole::surfaceContainerHighest, ColorRole::outline, ColorRole::outlineVariant };

bool isRetinted(ColorRole r)
{
    return std::find(std::begin(kRetinted), std::end(kRetinted), r) != std::end(kRetinted);
}

} // namespace

class TestPalettePreset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetTable()
    {
        const QList<PalettePreset>& presets = palettePresets();
        QCOMPARE(presets.size(), 15);
        QStringList ids;
        for (const PalettePreset& p : presets)
            ids << p.id;
        // Order counts as well as content, since the first entry is the fallback for unknown ids.
        QCOMPARE(ids,
            QStringList({ "vorn", "ocean", "sunset", "violet", "amber", "mono", "black_white", "new_year", "black_year",
                "mint", "rose", "sakura_sky", "lavender_milk", "pumpkin_night", "tesk_design" }));
        QCOMPARE(palettePresetById("sakura_sky").displayName, QString::fromUtf8("Sakura ✿"));
        QVERIFY(palettePresetById("new_year").festive && palettePresetById("black_year").festive);
        QVERIFY(!palettePresetById("black_white").festive);
        QVERIFY(palettePresetById("mono").monochrome);
    }

    void unknownIdsFallBackToTheFirstPreset_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("neon");
        QTest::newRow("custom") << QStringLiteral("custom");
        QTest::newRow("case differs") << QStringLiteral("Ocean");
    }
    void unknownIdsFallBackToTheFirstPreset()
    {
        QFETCH(QString, id);
        QCOMPARE(palettePresetById(id).id, QStringLiteral("vorn"));
        // The id custom is left out because paletteScheme gives it a scheme of its own, built from
        // a seed, although palettePresetById falls back for it as for an unknown id.
        if (id != QLatin1String("custom"))
            QCOMPARE(paletteScheme(id, Brightness::dark, std::nullopt), *baseColorScheme(Brightness::dark));
    }

    // Spot checks of the hand-made tables; roles they do not list stay generated.
    void handMadeSchemes_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("role");
        QTest::addColumn<uint>("expected");
        auto row = [](const char* palette, Brightness b, const char* r, uint v) {
            QTest::addRow("%s %s %s", palette, b == Brightness::dark ? "dark" : "light", r)
                << QString(palette) << b << QString(r) << v;
        };
        const Brightness L = Brightness::light, D = Brightness::dark;
        row("vorn", L, "primary", 0xFF006874);
        row("vorn", D, "primary", 0xFF80D4E1);
        row("vorn", L, "surfaceContainerHighest", 0xFFD2E7EA);
        row("vorn", D, "outlineVariant", 0xFF40565A);
        row("vorn", D, "onSecondaryContainer", 0xFFCEE7EB);
        row("tesk_design", L, "surfaceDim", 0xFFD8E6D5);
        row("tesk_design", D, "surfaceBright", 0xFF24482A);
        row("tesk_design", D, "inversePrimary", 0xFF1F6B2A);
        row("tesk_design", L, "onInverseSurface", 0xFFE9F4E6);
        row("new_year", L, "tertiary", 0xFF8D541B);
        row("new_year", D, "onTertiaryContainer", 0xFFFFE9C9);
        row("new_year", L, "surfaceContainerLow", 0xFFFFFFFF);
        row("new_year", D, "surfaceTint", 0xFF9BE7EA);
        row("black_white", L, "primary", 0xFF101010);
        row("black_white", D, "onPrimary", 0xFF000000);
        row("black_white", D, "surfaceBright", 0xFF2B2B2B);
        row("black_white", L, "error", 0xFF1D1D1D);
        row("black_year", D, "inversePrimary", 0xFF303030);
        // Not in the vorn table: as generated for its seed.
        row("vorn", L, "secondary", 0xFF4A6267);
        row("vorn", L, "tertiary", 0xFF535D7E);
    }
    void handMadeSchemes()
    {
        QFETCH(QString, palette);
        QFETCH(Brightness, brightness);
        QFETCH(QString, role);
        QFETCH(uint, expected);
        const ColorScheme scheme = paletteScheme(palette, brightness, std::nullopt);
        // The :: is needed because the fetched local named role hides the function. The byte array
        // made by toLatin1 lives until the end of the full expression, so its pointer is still
        // valid during the lookup.
        QCOMPARE(hex(scheme[::role(role.toLatin1().constData())]), hex(expected));
    }

    void blackWhiteReplacesEveryRole()
    {
        for (Brightness b : { Brightness::light, Brightness::dark }) {
            // This scheme is read directly, not through a palette id, and the loop covers all of
            // its roles, error colours included.
            const ColorScheme scheme = *blackWhiteScheme(b);
            for (QRgb c : scheme.colors)
                QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qAlpha(c) == 255, qPrintable(hex(c)));
            // The two ids share one scheme; they differ in other ways, such as the festive flag.
            QCOMPARE(paletteScheme("black_year", b, std::nullopt), paletteScheme("black_white", b, std::nullopt));
        }
    }

    void retint_data()
    {
        QTest::addColumn<uint>("color");
        QTest::addColumn<uint>("seed");
        QTest::addColumn<bool>("monochrome");
        QTest::addColumn<uint>("expected");
        // Expected values from an independent HSL conversion (Python's colorsys), rounded half up.
        QTest::newRow("base primary toward ocean") << 0xFF006874u << 0xFF3A86FFu << false << 0xFF002D74u;
        // Greying keeps HSL lightness, the mean of the largest and smallest channel: (0x74 + 0x00)
        // / 2 = 116 / 2 = 58 = 0x3A.
        QTest::newRow("monochrome greys it") << 0xFF006874u << 0xFF607D8Bu << true << 0xFF3A3A3Au;
        // At full lightness hue and saturation have no effect, so white stays white whatever the
        // seed.
        QTest::newRow("white passes") << 0xFFFFFFFFu << 0xFF3A86FFu << false << 0xFFFFFFFFu;
        // A grey has no hue and counts as 0, which is red: the result has 0x16 in red over 0x12 in
        // the other two channels.
        QTest::newRow("grey seed still tints") << 0xFF0F1719u << 0xFF808080u << false << 0xFF161212u;
        // The source hue still matters: red has hue 0 and the seed about 346, yet the expected
        // colour sits near 290, not on the seed's hue.
        QTest::newRow("hue below 187 wraps") << 0xFFFF0000u << 0xFFEF476Fu << false << 0xFFD300FFu;
        QTest::newRow("alpha kept") << 0x80006874u << 0xFF7B2CBFu << false << 0x803D0D67u;
        QTest::newRow("saturation clamped at 1") << 0xFF18C9E1u << 0xFFFF0000u << false << 0xFFF90000u;
        // Even the seed's own colour is expected one step off in each channel, so retinting is not
        // a plain pass-through.
        QTest::newRow("own seed is near identity") << 0xFF18C9E1u << 0xFF18C9E1u << false << 0xFF17CAE2u;
        // In each row the largest and smallest channel add up to the same before and after, as
        // lightness is kept: here 0xA4 + 0xF3 and 0x9A + 0xFD are both 407.
        QTest::newRow("container toward amber") << 0xFFA4EAF3u << 0xFFFB8500u << false << 0xFFFDCE9Au;
    }
    void retint()
    {
        QFETCH(uint, color);
        QFETCH(uint, seed);
        QFETCH(bool, monochrome);
        QFETCH(uint, expected);
        QCOMPARE(hex(retintColor(color, seed, monochrome)), hex(expected));
    }

    void generatedSchemeKeepsOtherRoles_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<bool>("monochrome");
        QTest::newRow("ocean") << 0xFF3A86FFu << false;
        QTest::newRow("mono") << 0xFF607D8Bu << true;
        QTest::newRow("grey custom") << 0xFF808080u << false;
    }
    void generatedSchemeKeepsOtherRoles()
    {
        QFETCH(uint, seed);
        QFETCH(bool, monochrome);
        for (Brightness b : { Brightness::light, Brightness::dark }) {
            const ColorScheme generated
                = dynamicScheme(seed, b, monochrome ? SchemeVariant::monochrome : SchemeVariant::tonalSpot);
            const ColorScheme base = *baseColorScheme(b);
            const ColorScheme scheme = schemeFromSeed(seed, b, monochrome);
            for (size_t i = 0; i < scheme.colors.size(); ++i) {
                // The index serves as role, as position in colors and as position in
                // kColorRoleNames, so the three orders must agree.
                const ColorRole r = static_cast<ColorRole>(i);
                const QRgb expected = isRetinted(r) ? retintColor(base[r], seed, monochrome) : generated[r];
                QVERIFY2(scheme[r] == expected, kColorRoleNames[i].data());
            }
        }
    }

    void monochromeGreysTheColouredBaseRoles()
    {
        const ColorScheme base = *baseColorScheme(Brightness::light);
        const ColorScheme mono = paletteScheme("mono", Brightness::light, std::nullopt);
        for (ColorRole r : kRetinted) {
            const QRgb c = mono[r];
            QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c), qPrintable(hex(c)));
            // Same lightness, up to the rounding of the channels.
            QVERIFY(std::abs(QColor(c).lightnessF() - QColor(base[r]).lightnessF()) <= 1.0 / 255);
        }
        // White in the base scheme keeps its lightness when greyed and so stays white.
        QCOMPARE(hex(mono[ColorRole::onPrimary]), QStringLiteral("#FFFFFFFF"));
    }

    void customPalette()
    {
        // Without a stored seed: violet's seed, generated, never monochrome.
        QCOMPARE(paletteScheme("custom", Brightness::light, std::nullopt),
            schemeFromSeed(kDefaultCustomSeed, Brightness::light, false));
        // Equality with the violet preset ties the default seed to that preset, so neither may
        // change alone.
        QCOMPARE(paletteScheme("custom", Brightness::dark, std::nullopt),
            paletteScheme("violet", Brightness::dark, std::nullopt));
        const qint64 seed = 0xFF2EC4B6;
        QCOMPARE(
            paletteScheme("custom", Brightness::dark, seed), paletteScheme("mint", Brightness::dark, std::nullopt));
        // A grey seed still colours the base roles around hue 0.
        const ColorScheme grey = paletteScheme("custom", Brightness::light, 0xFF808080);
        const QColor primary(grey[ColorRole::primary]);
        QVERIFY(primary.hslSaturationF() > 0.2);
        // Hue wraps at 360, so both ends count as near 0. For a colour without hue Qt reports -1,
        // which would pass as below 60; the saturation check above rules that out.
        QVERIFY(primary.hslHue() < 60 || primary.hslHue() > 300);
    }

    void everyPaletteYieldsBothSchemes()
    {
        for (const PalettePreset& p : palettePresets()) {
            const ColorScheme light = p.schemeFor(Brightness::light);
            const ColorScheme dark = p.schemeFor(Brightness::dark);
            QVERIFY2(light != dark, qPrintable(p.id));
            // Text on surfaces reads in both: light surfaces get dark text and the other way round.
            QVERIFY(QColor(light[ColorRole::surface]).lightnessF() > QColor(light[ColorRole::onSurface]).lightnessF());
            // Only the order of the lightness values is tested, not a contrast ratio.
            QVERIFY(QColor(dark[ColorRole::surface]).lightnessF() < QColor(dark[ColorRole::onSurface]).lightnessF());
        }
    }

    void greyscalePalette_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<bool>("androidColors");
        QTest::addColumn<bool>("expected");
        QTest::newRow("black_white") << "black_white" << false << true;
        QTest::newRow("black_year") << "black_year" << false << true;
        // With platform colours on, the stored palette id no longer decides.
        QTest::newRow("black_white with platform colours") << "black_white" << true << false;
        // The mono palette does not count as greyscale, although its retinted roles come out with
        // equal channels.
        QTest::newRow("mono") << "mono" << false << false;
        QTest::newRow("custom") << "custom" << false << false;
        QTest::newRow("vorn") << "vorn" << false << false;
    }
    void greyscalePalette()
    {
        QFETCH(QString, palette);
        QFETCH(bool, androidColors);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        KeyValueStore kv(dir.filePath("settings.json"));
        FakeClock clock;
        SettingsStore settings(&kv, &clock);
        settings.setPalette(palette);
        settings.setAndroidColors(androidColors);
        QCOMPARE(isGreyscalePalette(settings), expected);
    }
};

QTEST_GUILESS_MAIN(TestPalettePreset)
#include "tst_palettepreset.moc"
