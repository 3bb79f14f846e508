/*
 * Keeps a light and a dark ThemeData, decides which is in effect and derives fonts and colours
 * from it for QML. refresh() takes both themes from the builder and passes them to apply(), which
 * works out the scale and sends one changed() for the lot. The mode and the system's brightness
 * meet in update(), the one place that assigns m_dark after construction. Font family names go
 * through ensureFontFamily() before they are handed out.
 */
#include "look/theme.h"

#include "look/contrast.h"
#include "look/hct.h"
#include "look/themefonts.h"
#include "look/uiscale.h"
#include "platform/platformflags.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace vorn {

Theme::Theme(QObject* parent)
    : QObject(parent)
{
    // Both themes exist from the start, so getters work before the first apply(); m_dark is still
    // false, so the light one is read.
    const bool desktop = !PlatformFlags::isAndroid();
    const QString palette = QStringLiteral("vorn");
    const QString font = QStringLiteral("system");
    m_lightTheme = buildThemeData(Brightness::light, false, std::nullopt, std::nullopt, font, desktop, palette, false);
    m_darkTheme = buildThemeData(Brightness::dark, false, std::nullopt, std::nullopt, font, desktop, palette, false);
}

Theme* Theme::of(QQmlEngine& engine)
{
    // Importing the module is what registers its types in the engine.
    QQmlComponent probe(&engine);
    probe.setData("import QtQml\nimport Vorn.Look\nQtObject { readonly property var theme: Theme }", QUrl());
    // The singleton belongs to the engine, so it outlives the probe that fetched it; a module that
    // fails to load gives null.
    std::unique_ptr<QObject> object(probe.create());
    return object ? qobject_cast<Theme*>(object->property("theme").value<QObject*>()) : nullptr;
}

void Theme::setThemes(const ThemeData& light, const ThemeData& dark)
{
    if (light == m_lightTheme && dark == m_darkTheme)
        return;
    m_lightTheme = light;
    m_darkTheme = dark;
    Q_EMIT changed();
}

void Theme::refresh(ThemeBuilder& builder, const PlatformColors& platform, double storedScale, bool tv)
{
    const ThemeData light = builder.themeFor(Brightness::light, platform.dynamicScheme(Brightness::light));
    const ThemeData dark = builder.themeFor(Brightness::dark, platform.dynamicScheme(Brightness::dark));
    apply(light, dark, builder.initThemeMode()->value(), storedScale, tv);
}

void Theme::apply(const ThemeData& light, const ThemeData& dark, ThemeMode mode, double storedScale, bool tv)
{
    const double scale = effectiveUiScale(storedScale, PlatformFlags::isAndroid(), tv);
    if (light == m_lightTheme && dark == m_darkTheme && mode == m_mode && scale == m_scale)
        return;
    {
        // One notification for the whole rebuild.
        const QSignalBlocker batch(this);
        // These setters emit changed() on their own; the blocker swallows that, and it must be
        // gone before the emit below.
        setThemes(light, dark);
        setThemeMode(mode);
        setScale(scale);
    }
    Q_EMIT changed();
}

void Theme::chooseThemeMode(ThemeMode mode)
{
    if (m_chooser)
        m_chooser(mode);
    else
        setThemeMode(mode);
}

QFont Theme::textStyle(int pixelSize, int weight, double letterSpacing) const
{
    QFont font(fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    // Spacing is in pixels rather than a percentage of the glyph width, so 0.5 adds half a pixel
    // between letters.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void Theme::setThemeMode(ThemeMode mode)
{
    m_mode = mode;
    update();
}

void Theme::setSystemDark(bool dark)
{
    // Remembered in each mode, though it decides only while the mode is system.
    m_systemDark = dark;
    update();
}

void Theme::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    Q_EMIT changed();
}

void Theme::update()
{
    const bool dark = m_mode == ThemeMode::dark || (m_mode == ThemeMode::system && m_systemDark);
    m_dark = dark;
    Q_EMIT changed();
}

QString Theme::fontFamily() const
{
    return ensureFontFamily(current().fontFamily);
}

QString Theme::iconFontFamily() const
{
    return ensureFontFamily(kIconFontFamily);
}

QString Theme::outlinedIconFontFamily() const
{
    return ensureFontFamily(kOutlinedIconFontFamily);
}

QColor Theme::textTone(const QColor& fixed) const
{
    // A little over the 4.5:1 of body text, so that rounding to 8-bit
    // channels cannot fall below it.
    constexpr double kTextContrast = 4.7;
    if (!fixed.isValid())
        return fixed;
    const Hct ink = Hct::fromArgb(fixed.rgba());
    // The containers are the surfaces furthest from the text's side.
    const double back = Hct::fromArgb(surfaceContainerHighest().rgba()).tone();
    if (contrast::ratioOfTones(ink.tone(), back) >= kTextContrast)
        return fixed;
    const double tone
        = m_dark ? contrast::lighterUnsafe(back, kTextContrast) : contrast::darkerUnsafe(back, kTextContrast);
    QColor toned = QColor::fromRgba(solveHct(ink.hue(), ink.chroma(), tone));
    // The tone is solved without alpha, so the caller's transparency is put back.
    toned.setAlphaF(fixed.alphaF());
    return toned;
}

QColor Theme::roleColor(const QString& name) const
{
    // An unknown name gives an invalid QColor, not a fallback role.
    const std::optional<ColorRole> r = colorRoleByName(name.toStdString());
    return r ? role(*r) : QColor();
}

} // namespace vorn
