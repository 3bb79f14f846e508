/*
 * Turns the stored appearance settings, a requested brightness and an optional platform colour
 * scheme into a ThemeData, and keeps the theme mode as a value that can be observed. themeFor
 * drives the build: it drops the platform scheme when the settings turn it off, joins the inputs
 * into a signature and returns the cached theme of that brightness while the signature matches.
 * Otherwise harmonizeDynamicScheme and buildThemeData make a new theme, which replaces the old
 * entry. The mode takes a separate path, from the settings into a notifier made on demand and back
 * through setThemeMode.
 */
#include "look/themebuilder.h"

#include "store/settingsstore.h"
#include "look/hct.h"
#include "look/palettepreset.h"
#include "platform/platformflags.h"

namespace vorn {

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An absent value becomes "null" and so stays distinct from a present 0. Colours print in decimal:
// 0xFF000000 gives 4278190080.
template <typename T> QString optionalText(const std::optional<T>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

std::optional<quint32> dynamicRole(const std::optional<ColorScheme>& scheme, ColorRole role)
{
    if (!scheme)
        return std::nullopt;
    return (*scheme)[role];
}

} // namespace

ThemeMode themeModeFromName(const QString& name)
{
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    // Unknown and empty names also mean system.
    return ThemeMode::system;
}

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

QString fontFamilyForId(const QString& fontId)
{
    if (fontId == QLatin1String("comfortaa"))
        return QStringLiteral("Comfortaa");
    if (fontId == QLatin1String("montserrat"))
        return QStringLiteral("Montserrat");
    if (fontId == QLatin1String("rubik"))
        return QStringLiteral("Rubik");
    return QStringLiteral("Onest");
}

TvFocusButtonStyle tvFocusButtonStyle(const ColorScheme& scheme)
{
    TvFocusButtonStyle style;
    style.background = scheme[ColorRole::inverseSurface];
    style.foreground = scheme[ColorRole::onInverseSurface];
    style.overlay = 0x00000000;
    style.border = scheme[ColorRole::inverseSurface];
    style.borderWidth = 2;
    return style;
}

ColorScheme harmonizeDynamicScheme(const ColorScheme& scheme)
{
    ColorScheme result = scheme;
    const QRgb primary = scheme[ColorRole::primary];
    for (ColorRole role :
        { ColorRole::error, ColorRole::onError, ColorRole::errorContainer, ColorRole::onErrorContainer }) {
        // Colours are read from the untouched input, so the order of the roles does not matter. A
        // role equal to primary keeps its colour.
        if (scheme[role] != primary)
            result[role] = harmonizeColor(scheme[role], primary);
    }
    return result;
}

ThemeData buildThemeData(Brightness brightness, bool amoledDark, const std::optional<ColorScheme>& scheme,
    std::optional<qint64> customSeed, const QString& fontId, bool desktop, const QString& paletteId, bool tv)
{
    ThemeData theme;
    // A given scheme wins over the palette and the custom seed, which then have no effect.
    theme.scheme = scheme ? *scheme : paletteScheme(paletteId, brightness, customSeed);
    theme.scheme.brightness = brightness;
    if (amoledDark && brightness == Brightness::dark) {
        ColorScheme& s = theme.scheme;
        // The containers climb in small steps from black (08, 0F, 16, 1E), so stacked surfaces can
        // still be told apart.
        s[ColorRole::surface] = 0xFF000000;
        s[ColorRole::surfaceDim] = 0xFF000000;
        s[ColorRole::surfaceContainerLowest] = 0xFF000000;
        s[ColorRole::surfaceContainerLow] = 0xFF080808;
        s[ColorRole::surfaceContainer] = 0xFF0F0F0F;
        s[ColorRole::surfaceContainerHigh] = 0xFF161616;
        s[ColorRole::surfaceContainerHighest] = 0xFF1E1E1E;
    }
    theme.fontFamily = fontFamilyForId(fontId);
    theme.desktop = desktop;
    theme.tv = tv;
    // TV outranks desktop: with both flags set the buttons are tvFocus, not compact.
    theme.buttons = tv ? ButtonStyle::tvFocus : desktop ? ButtonStyle::compact : ButtonStyle::standard;
    theme.iconButtons = tv ? ButtonStyle::tvFocus : ButtonStyle::standard;
    theme.tvFocus = tvFocusButtonStyle(theme.scheme);
    return theme;
}

void ThemeModeNotifier::setValue(ThemeMode mode)
{
    if (mode == m_value)
        return;
    m_value = mode;
    Q_EMIT changed();
}

ThemeBuilder::ThemeBuilder(SettingsStore* settings, std::function<bool()> isTv)
    : m_settings(settings)
    , m_isTv(std::move(isTv))
{
}

ThemeBuilder::~ThemeBuilder() = default;

// Brightness is left out because it is the cache key. A new setting that feeds buildThemeData must
// be added here, or themeFor keeps returning the old theme.
QString ThemeBuilder::signature(const std::optional<ColorScheme>& dynamic) const
{
    // A dynamic scheme always carries a tertiary role here, so it is never the secondary stand-in.
    const QStringList parts = {
        m_settings->palette(),
        flagText(m_settings->amoled()),
        optionalText(m_settings->customSeed()),
        m_settings->font(),
        optionalText(dynamicRole(dynamic, ColorRole::primary)),
        optionalText(dynamicRole(dynamic, ColorRole::surface)),
        optionalText(dynamicRole(dynamic, ColorRole::secondary)),
        optionalText(dynamicRole(dynamic, ColorRole::tertiary)),
        flagText(m_isTv && m_isTv()),
    };
    return parts.join(QLatin1Char('|'));
}

ThemeData ThemeBuilder::themeFor(Brightness brightness, const std::optional<ColorScheme>& dynamicIn)
{
    const std::optional<ColorScheme> dynamic = m_settings->androidColors() ? dynamicIn : std::nullopt;
    const QString key = signature(dynamic);
    const auto found = m_cache.constFind(brightness);
    // Each brightness holds one entry, so changing the font from A to B and back to A builds three
    // times.
    if (found != m_cache.constEnd() && found->signature == key)
        return found->theme;

    const bool amoledDark = m_settings->amoled() && brightness == Brightness::dark;
    std::optional<ColorScheme> scheme;
    if (dynamic)
        scheme = harmonizeDynamicScheme(*dynamic);
    ThemeData theme = buildThemeData(brightness, amoledDark, scheme, m_settings->customSeed(), m_settings->font(),
        !PlatformFlags::isAndroid(), m_settings->palette(), m_isTv && m_isTv());
    ++m_builds;
    m_cache.insert(brightness, Entry { key, theme });
    return theme;
}

ThemeModeNotifier* ThemeBuilder::initThemeMode()
{
    // The stored mode is read once, on the first call. The builder keeps ownership of the returned
    // notifier.
    if (!m_mode)
        m_mode = std::make_unique<ThemeModeNotifier>(themeModeFromName(m_settings->themeMode()));
    return m_mode.get();
}

void ThemeBuilder::setThemeMode(ThemeMode mode)
{
    // Directly connected listeners of changed() run before the settings are written.
    initThemeMode()->setValue(mode);
    m_settings->setThemeMode(themeModeName(mode));
}

} // namespace vorn
