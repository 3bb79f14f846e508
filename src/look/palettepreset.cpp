/*
 * Turns a palette id or a seed colour into a colour scheme for light or dark. paletteScheme picks
 * the route: a preset with a builder uses that builder's hand-set table, while other presets and
 * the custom palette go through schemeFromSeed. That generates a scheme from the seed, then
 * overwrites the roles in kRetintedRoles with base scheme colours shifted toward the seed in HSL.
 * The hand-set tables also lie over a generated scheme, so a role they leave out still has a
 * colour. The preset list is constant and is the one thing kept between calls.
 */
#include "look/palettepreset.h"

#include "store/settingsstore.h"
#include "look/dynamicscheme.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace vorn {

namespace {

// The form in which retintColor changes hue and saturation while lightness and alpha stay as they
// were.
struct Hsl {
    double hue = 0; // degrees, [0, 360)
    double saturation = 0;
    double lightness = 0;
    double alpha = 1;
};

// The largest channel picks the sector of the colour wheel and the other two give the position
// within it. For 0xFF18C9E1 the channels are 24, 201 and 225, so blue leads and the hue is 60 *
// ((24 - 201) / 201 + 4), about 187.
Hsl hslFromArgb(QRgb argb)
{
    const double r = qRed(argb) / 255.0;
    const double g = qGreen(argb) / 255.0;
    const double b = qBlue(argb) / 255.0;
    const double maxC = std::max({ r, g, b });
    const double minC = std::min({ r, g, b });
    const double delta = maxC - minC;
    Hsl hsl;
    hsl.alpha = qAlpha(argb) / 255.0;
    // Greys have no spread between channels, so they skip the division by delta and keep hue 0.
    if (maxC != 0 && delta != 0) {
        double hue = 0;
        // maxC is a copy of one of the channels, so comparing doubles with == is exact here.
        if (maxC == r)
            hue = 60 * std::fmod((g - b) / delta, 6.0);
        else if (maxC == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
        // fmod keeps the sign of its first argument, so a red with more blue than green comes out
        // negative: 0xFFEF476F gives about -14.3, stored as 345.7.
        hsl.hue = hue < 0 ? hue + 360 : hue;
    }
    hsl.lightness = (maxC + minC) / 2;
    hsl.saturation = hsl.lightness == 1.0 ? 0.0 : std::clamp(delta / (1 - std::abs(2 * hsl.lightness - 1)), 0.0, 1.0);
    return hsl;
}

int channel(double value)
{
    // Rounds before clamping, so a sum that drifts slightly past 0 or 1 still lands on a valid
    // byte.
    return std::clamp(static_cast<int>(std::round(value * 255)), 0, 255);
}

QRgb argbFromHsl(const Hsl& hsl)
{
    const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
    const double h = hsl.hue / 60;
    const double second = chroma * (1 - std::abs(std::fmod(h, 2.0) - 1));
    const double match = hsl.lightness - chroma / 2;
    double r = 0, g = 0, b = 0;
    if (hsl.hue < 60)
        std::tie(r, g, b) = std::tuple(chroma, second, 0.0);
    else if (hsl.hue < 120)
        std::tie(r, g, b) = std::tuple(second, chroma, 0.0);
    else if (hsl.hue < 180)
        std::tie(r, g, b) = std::tuple(0.0, chroma, second);
    else if (hsl.hue < 240)
        std::tie(r, g, b) = std::tuple(0.0, second, chroma);
    else if (hsl.hue < 300)
        std::tie(r, g, b) = std::tuple(second, 0.0, chroma);
    else
        std::tie(r, g, b) = std::tuple(chroma, 0.0, second);
    return qRgba(channel(r + match), channel(g + match), channel(b + match), channel(hsl.alpha));
}

struct RolePair {
    ColorRole role;
    QRgb light;
    QRgb dark;
};

// Starts from the scheme generated for the seed and overwrites just the listed roles, so a table
// may be partial. If a role is listed twice, the later entry wins.
ColorScheme withRoles(QRgb seed, Brightness brightness, std::initializer_list<RolePair> roles)
{
    ColorScheme scheme = dynamicScheme(seed, brightness, SchemeVariant::tonalSpot);
    for (const RolePair& pair : roles)
        scheme[pair.role] = brightness == Brightness::dark ? pair.dark : pair.light;
    return scheme;
}

QRgb grey(int level)
{
    return qRgb(level, level, level);
}

// The hue every base role is re-tinted around, and the base seed's saturation.
constexpr double kBaseHue = 187;
// The built-in seed 0xFF18C9E1 has a saturation of about 0.81, so retinting with it scales by
// nearly 1.
constexpr double kBaseSaturation = 0.8;
// Share of a base colour's distance from kBaseHue that survives retinting: a role 10 degrees away
// ends up 3 degrees from the seed's hue.
constexpr double kHueKeep = 0.3;
// Saturation below which a colour counts as grey and is not tinted.
constexpr double kNearGrey = 0.02;

// The same roles that baseColorScheme sets by hand. A role added here alone would be retinted from
// the base scheme's generated colour instead of a chosen one.
constexpr ColorRole kRetintedRoles[] = {
    ColorRole::primary,
    ColorRole::onPrimary,
    ColorRole::primaryContainer,
    ColorRole::onPrimaryContainer,
    ColorRole::secondaryContainer,
    ColorRole::onSecondaryContainer,
    ColorRole::surface,
    ColorRole::onSurface,
    ColorRole::onSurfaceVariant,
    ColorRole::surfaceContainerLowest,
    ColorRole::surfaceContainerLow,
    ColorRole::surfaceContainer,
    ColorRole::surfaceContainerHigh,
    ColorRole::surfaceContainerHighest,
    ColorRole::outline,
    ColorRole::outlineVariant,
};

} // namespace

// Serves both as the first preset's builder and as the source that schemeFromSeed retints, so a
// change here shifts the seed-based palettes as well. It always holds a value, which
// schemeFromSeed relies on.
std::optional<ColorScheme> baseColorScheme(Brightness brightness)
{
    using R = ColorRole;
    return withRoles(0xFF18C9E1, brightness,
        {
            { R::primary, 0xFF006874, 0xFF80D4E1 },
            { R::onPrimary, 0xFFFFFFFF, 0xFF00363D },
            { R::primaryContainer, 0xFFA4EAF3, 0xFF00505B },
            { R::onPrimaryContainer, 0xFF002F36, 0xFFA4EAF3 },
            { R::secondaryContainer, 0xFFC7E4E8, 0xFF334D52 },
            { R::onSecondaryContainer, 0xFF163F45, 0xFFCEE7EB },
            { R::surface, 0xFFF4FAFB, 0xFF0F1719 },
            { R::onSurface, 0xFF122F33, 0xFFDFEDEF },
            { R::surfaceContainerLowest, 0xFFFFFFFF, 0xFF0A1113 },
            { R::surfaceContainerLow, 0xFFEAF5F6, 0xFF152022 },
            { R::surfaceContainer, 0xFFE3F1F3, 0xFF1C282A },
            { R::surfaceContainerHigh, 0xFFDCEFF1, 0xFF253335 },
            { R::surfaceContainerHighest, 0xFFD2E7EA, 0xFF2E3C3E },
            { R::onSurfaceVariant, 0xFF475F63, 0xFFAFC4C7 },
            { R::outline, 0xFF6F8588, 0xFF8A9EA1 },
            { R::outlineVariant, 0xFFBACDD0, 0xFF40565A },
        });
}

// Tertiary and error roles are not listed and come from the green seed. surfaceTint repeats
// primary, and inversePrimary is primary with light and dark swapped, so the three need changing
// together.
std::optional<ColorScheme> teskDesignScheme(Brightness brightness)
{
    using R = ColorRole;
    return withRoles(0xFF2E7D32, brightness,
        {
            { R::primary, 0xFF1F6B2A, 0xFF7FE28C },
            { R::onPrimary, 0xFFFFFFFF, 0xFF003A0C },
            { R::primaryContainer, 0xFFB7F0BC, 0xFF1F5A25 },
            { R::onPrimaryContainer, 0xFF04300B, 0xFFC3F6C6 },
            { R::secondary, 0xFF3D6A3B, 0xFFB5D3B1 },
            { R::onSecondary, 0xFFFFFFFF, 0xFF213622 },
            { R::secondaryContainer, 0xFFD2EBCD, 0xFF1C3A1B },
            { R::onSecondaryContainer, 0xFF173117, 0xFFD3EDCF },
            { R::surface, 0xFFF1F8EF, 0xFF0B230C },
            { R::onSurface, 0xFF0F2510, 0xFFEAF7E8 },
            { R::surfaceDim, 0xFFD8E6D5, 0xFF071A08 },
            { R::surfaceBright, 0xFFFFFFFF, 0xFF24482A },
            { R::surfaceContainerLowest, 0xFFFFFFFF, 0xFF061607 },
            { R::surfaceContainerLow, 0xFFE9F4E6, 0xFF0D2A0E },
            { R::surfaceContainer, 0xFFE2EFDF, 0xFF112F12 },
            { R::surfaceContainerHigh, 0xFFDBEAD8, 0xFF1C3A1B },
            { R::surfaceContainerHighest, 0xFFD1E3CE, 0xFF25472A },
            { R::onSurfaceVariant, 0xFF435C42, 0xFFA8C4A6 },
            { R::outline, 0xFF6F8A6D, 0xFF7E9B7C },
            { R::outlineVariant, 0xFFB9CEB6, 0xFF2C4A2C },
            { R::inverseSurface, 0xFF1C3A1B, 0xFFE2F1DF },
            { R::onInverseSurface, 0xFFE9F4E6, 0xFF173117 },
            { R::inversePrimary, 0xFF7FE28C, 0xFF1F6B2A },
            { R::surfaceTint, 0xFF1F6B2A, 0xFF7FE28C },
        });
}

// Sets the tertiary roles by hand too, giving a warm accent that contrasts with the teal primary.
// As in teskDesignScheme, surfaceTint and inversePrimary follow primary.
std::optional<ColorScheme> newYearScheme(Brightness brightness)
{
    using R = ColorRole;
    return withRoles(0xFF287C85, brightness,
        {
            { R::primary, 0xFF0B6672, 0xFF9BE7EA },
            { R::onPrimary, 0xFFFFFFFF, 0xFF073B42 },
            { R::primaryContainer, 0xFFB7EEF1, 0xFF16525C },
            { R::onPrimaryContainer, 0xFF07373E, 0xFFC9F7F5 },
            { R::secondary, 0xFF326458, 0xFFC1E8DA },
            { R::onSecondary, 0xFFFFFFFF, 0xFF123C35 },
            { R::secondaryContainer, 0xFFCBEADB, 0xFF254B45 },
            { R::onSecondaryContainer, 0xFF173F35, 0xFFE2F9EF },
            { R::tertiary, 0xFF8D541B, 0xFFF4CC8D },
            { R::onTertiary, 0xFFFFFFFF, 0xFF422C12 },
            { R::tertiaryContainer, 0xFFFFE1B5, 0xFF5A4328 },
            { R::onTertiaryContainer, 0xFF4F2C0C, 0xFFFFE9C9 },
            { R::surface, 0xFFF3F8F9, 0xFF06161C },
            { R::onSurface, 0xFF10282F, 0xFFE7F5F5 },
            { R::surfaceDim, 0xFFDCEAEC, 0xFF06161C },
            { R::surfaceBright, 0xFFFFFFFF, 0xFF214752 },
            { R::surfaceContainerLowest, 0xFFFFFFFF, 0xFF041116 },
            { R::surfaceContainerLow, 0xFFFFFFFF, 0xFF0C242B },
            { R::surfaceContainer, 0xFFEBF4F4, 0xFF112D34 },
            { R::surfaceContainerHigh, 0xFFDCEAEC, 0xFF183943 },
            { R::surfaceContainerHighest, 0xFFCEE2E4, 0xFF214752 },
            { R::onSurfaceVariant, 0xFF405A62, 0xFFB8CBD0 },
            { R::outline, 0xFF647F84, 0xFF78979E },
            { R::outlineVariant, 0xFFA8C1C4, 0xFF42636B },
            { R::inverseSurface, 0xFF183943, 0xFFE7F5F5 },
            { R::onInverseSurface, 0xFFE7F5F5, 0xFF10282F },
            { R::inversePrimary, 0xFF9BE7EA, 0xFF0B6672 },
            { R::surfaceTint, 0xFF0B6672, 0xFF9BE7EA },
        });
}

// Each pair holds the grey level for light first and for dark second: primary is 16 on light and
// 255 on dark. The error roles are grey as well, so errors are not set apart by hue. The Fixed
// roles have equal levels because they do not change with brightness.
std::optional<ColorScheme> blackWhiteScheme(Brightness brightness)
{
    using R = ColorRole;
    const std::pair<ColorRole, std::pair<int, int>> levels[] = {
        { R::primary, { 16, 255 } },
        { R::onPrimary, { 255, 0 } },
        { R::primaryContainer, { 220, 52 } },
        { R::onPrimaryContainer, { 16, 255 } },
        { R::primaryFixed, { 218, 218 } },
        { R::primaryFixedDim, { 185, 185 } },
        { R::onPrimaryFixed, { 16, 16 } },
        { R::onPrimaryFixedVariant, { 55, 55 } },
        { R::secondary, { 48, 218 } },
        { R::onSecondary, { 255, 16 } },
        { R::secondaryContainer, { 229, 48 } },
        { R::onSecondaryContainer, { 20, 245 } },
        { R::secondaryFixed, { 229, 229 } },
        { R::secondaryFixedDim, { 196, 196 } },
        { R::onSecondaryFixed, { 20, 20 } },
        { R::onSecondaryFixedVariant, { 58, 58 } },
        { R::tertiary, { 55, 196 } },
        { R::onTertiary, { 255, 16 } },
        { R::tertiaryContainer, { 225, 55 } },
        { R::onTertiaryContainer, { 20, 250 } },
        { R::tertiaryFixed, { 225, 225 } },
        { R::tertiaryFixedDim, { 190, 190 } },
        { R::onTertiaryFixed, { 20, 20 } },
        { R::onTertiaryFixedVariant, { 58, 58 } },
        { R::error, { 29, 236 } },
        { R::onError, { 255, 16 } },
        { R::errorContainer, { 224, 58 } },
        { R::onErrorContainer, { 20, 255 } },
        { R::surface, { 255, 0 } },
        { R::onSurface, { 16, 245 } },
        { R::surfaceDim, { 224, 0 } },
        { R::surfaceBright, { 255, 43 } },
        { R::surfaceContainerLowest, { 255, 0 } },
        { R::surfaceContainerLow, { 250, 16 } },
        { R::surfaceContainer, { 245, 24 } },
        { R::surfaceContainerHigh, { 236, 32 } },
        { R::surfaceContainerHighest, { 224, 44 } },
        { R::onSurfaceVariant, { 75, 190 } },
        { R::outline, { 111, 142 } },
        { R::outlineVariant, { 190, 75 } },
        { R::shadow, { 0, 0 } },
        { R::scrim, { 0, 0 } },
        { R::inverseSurface, { 32, 239 } },
        { R::onInverseSurface, { 245, 24 } },
        { R::inversePrimary, { 230, 48 } },
        { R::surfaceTint, { 16, 255 } },
    };
    ColorScheme scheme = dynamicScheme(0xFF808080, brightness, SchemeVariant::tonalSpot);
    for (const auto& [role, level] : levels)
        scheme[role] = grey(brightness == Brightness::dark ? level.second : level.first);
    return scheme;
}

const QList<PalettePreset>& palettePresets()
{
    // Entries that stop after the seed or the monochrome flag have no builder and so take the
    // schemeFromSeed route. For those with a builder that returns a scheme, schemeFor does not
    // read the seed, so changing the seed here leaves the scheme as it is.
    static const QList<PalettePreset> presets = {
        { "vorn", "vorn", 0xFF18C9E1, false, baseColorScheme, false },
        { "ocean", "Ocean", 0xFF3A86FF },
        { "sunset", "Sunset", 0xFFEF476F },
        { "violet", "Violet", 0xFF7B2CBF },
        { "amber", "Amber", 0xFFFB8500 },
        { "mono", "Monochrome", 0xFF607D8B, true },
        { "black_white", "Black & White", 0xFF808080, false, blackWhiteScheme, false },
        { "new_year", "New Year", 0xFF287C85, false, newYearScheme, true },
        { "black_year", "Black Year", 0xFF808080, false, blackWhiteScheme, true },
        { "mint", "Mint", 0xFF2EC4B6 },
        { "rose", "Rose", 0xFFE76FAD },
        { "sakura_sky", QString::fromUtf8("Sakura ✿"), 0xFFFF8FB8 },
        { "lavender_milk", QString::fromUtf8("Milky Lavender ☁"), 0xFFB39DF2 },
        { "pumpkin_night", "Pumpkin Night", 0xFFFF7518 },
        { "tesk_design", "Tesk Design", 0xFF2E7D32, false, teskDesignScheme, false },
    };
    return presets;
}

const PalettePreset& palettePresetById(const QString& id)
{
    const QList<PalettePreset>& presets = palettePresets();
    for (const PalettePreset& preset : presets) {
        if (preset.id == id)
            return preset;
    }
    return presets.front();
}

// A builder may return an empty optional to decline a brightness; the seed then decides.
ColorScheme PalettePreset::schemeFor(Brightness brightness) const
{
    if (schemeBuilder) {
        if (std::optional<ColorScheme> scheme = schemeBuilder(brightness))
            return *scheme;
    }
    return schemeFromSeed(seed, brightness, monochrome);
}

ColorScheme paletteScheme(const QString& paletteId, Brightness brightness, std::optional<qint64> customSeed)
{
    // Must be tested before the lookup: no preset has this id, so palettePresetById would return
    // the first preset and the custom seed would be lost. The cast keeps the low 32 bits, so a
    // stored -1 becomes 0xFFFFFFFF.
    if (paletteId == kCustomPaletteId)
        return schemeFromSeed(customSeed ? static_cast<QRgb>(*customSeed) : kDefaultCustomSeed, brightness, false);
    return palettePresetById(paletteId).schemeFor(brightness);
}

QRgb retintColor(QRgb color, QRgb seed, bool monochrome)
{
    const Hsl seedHsl = hslFromArgb(seed);
    // The limits keep a pale seed from washing the roles out and a vivid one from overdoing them:
    // saturation 0.1 would give 0.125 and is raised to 0.35, while saturation 1 gives 1.25.
    const double factor = monochrome ? 0.0 : std::clamp(seedHsl.saturation / kBaseSaturation, 0.35, 1.25);
    Hsl hsl = hslFromArgb(color);
    // Keeps white text roles such as the light onPrimary white whatever the seed.
    if (hsl.saturation < kNearGrey)
        return color;
    // With seed 0xFFEF476F, hue about 345.7, the light primary 0xFF006874 at about 186.2 moves to
    // 345.7 - 0.8 * 0.3, about 345.5. Its saturation is already 1, so the factor of 1.05 is cut
    // back to 1.
    double hue = std::fmod(seedHsl.hue + (hsl.hue - kBaseHue) * kHueKeep, 360.0);
    // A seed near 0 degrees can push the sum below zero, which argbFromHsl would take for the
    // first sector.
    if (hue < 0)
        hue += 360;
    hsl.hue = hue;
    hsl.saturation = std::clamp(hsl.saturation * factor, 0.0, 1.0);
    return argbFromHsl(hsl);
}

ColorScheme schemeFromSeed(QRgb seed, Brightness brightness, bool monochrome)
{
    const ColorScheme base = *baseColorScheme(brightness);
    ColorScheme scheme
        = dynamicScheme(seed, brightness, monochrome ? SchemeVariant::monochrome : SchemeVariant::tonalSpot);
    // Reads from base, not from scheme, so the generated colours of these roles are dropped and
    // the hand-tuned lightness steps carry over to each seed.
    for (ColorRole role : kRetintedRoles)
        scheme[role] = retintColor(base[role], seed, monochrome);
    return scheme;
}

bool isGreyscalePalette(const SettingsStore& settings)
{
    if (settings.androidColors())
        return false;
    // Compares the builder rather than the id, so both presets that use blackWhiteScheme count.
    // The monochrome preset has no builder and does not, nor does the custom id, which falls back
    // to the first preset.
    return palettePresetById(settings.palette()).schemeBuilder == blackWhiteScheme;
}

} // namespace vorn
