/*
 * Answers QML's colour, font and metric bindings from a few fields: two ThemeData, a mode, the
 * system's brightness and a scale. Colour getters go through role() to the scheme of current(),
 * which m_dark picks, so a switch of mode needs no new theme. State arrives from C++ through
 * apply() or the single setters and leaves through one signal, changed(), on which each property
 * not marked CONSTANT depends.
 */
#pragma once

#include "look/platformcolors.h"
#include "look/themebuilder.h"
#include "look/themedata.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;

namespace vorn {

// The theme as QML sees it: the colour roles of the theme in effect (light or dark by the
// theme mode), the font families, the button metrics and the interface scale. The root view
// hands it the two themes; every screen binds to it.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor primaryFixed READ primaryFixed NOTIFY changed)
    Q_PROPERTY(QColor primaryFixedDim READ primaryFixedDim NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryFixed READ onPrimaryFixed NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryFixedVariant READ onPrimaryFixedVariant NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondaryFixed READ secondaryFixed NOTIFY changed)
    Q_PROPERTY(QColor secondaryFixedDim READ secondaryFixedDim NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryFixed READ onSecondaryFixed NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryFixedVariant READ onSecondaryFixedVariant NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiaryFixed READ tertiaryFixed NOTIFY changed)
    Q_PROPERTY(QColor tertiaryFixedDim READ tertiaryFixedDim NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryFixed READ onTertiaryFixed NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryFixedVariant READ onTertiaryFixedVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY changed)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QString outlinedIconFontFamily READ outlinedIconFontFamily CONSTANT)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop NOTIFY changed)
    Q_PROPERTY(bool tv READ tv NOTIFY changed)
    Q_PROPERTY(bool compactButtons READ compactButtons NOTIFY changed)
    Q_PROPERTY(bool tvFocusButtons READ tvFocusButtons NOTIFY changed)
    Q_PROPERTY(bool tvFocusIconButtons READ tvFocusIconButtons NOTIFY changed)
    Q_PROPERTY(double buttonPaddingHorizontal READ buttonPaddingHorizontal NOTIFY changed)
    Q_PROPERTY(double buttonPaddingVertical READ buttonPaddingVertical NOTIFY changed)
    Q_PROPERTY(double buttonMinimumSize READ buttonMinimumSize NOTIFY changed)
    Q_PROPERTY(double visualDensity READ visualDensity NOTIFY changed)
    Q_PROPERTY(double tvFocusBorderWidth READ tvFocusBorderWidth CONSTANT)
    Q_PROPERTY(QColor navigationBarBackground READ navigationBarBackground NOTIFY changed)
    Q_PROPERTY(QColor navigationBarIndicator READ navigationBarIndicator NOTIFY changed)
    Q_PROPERTY(int navigationLabelSize READ navigationLabelSize CONSTANT)
    Q_PROPERTY(int navigationLabelWeight READ navigationLabelWeight CONSTANT)
    Q_PROPERTY(int iconWeight READ iconWeight CONSTANT)
    Q_PROPERTY(QFont displayLarge READ displayLarge NOTIFY changed)
    Q_PROPERTY(QFont displayMedium READ displayMedium NOTIFY changed)
    Q_PROPERTY(QFont displaySmall READ displaySmall NOTIFY changed)
    Q_PROPERTY(QFont headlineLarge READ headlineLarge NOTIFY changed)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium NOTIFY changed)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(QFont titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(QFont titleSmall READ titleSmall NOTIFY changed)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge NOTIFY changed)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY changed)
    Q_PROPERTY(QFont labelLarge READ labelLarge NOTIFY changed)
    Q_PROPERTY(QFont labelMedium READ labelMedium NOTIFY changed)
    Q_PROPERTY(QFont labelSmall READ labelSmall NOTIFY changed)
    Q_PROPERTY(double cornerExtraSmall READ cornerExtraSmall CONSTANT)
    Q_PROPERTY(double cornerSmall READ cornerSmall CONSTANT)
    Q_PROPERTY(double cornerMedium READ cornerMedium CONSTANT)
    Q_PROPERTY(double cornerLarge READ cornerLarge CONSTANT)
    Q_PROPERTY(double cornerExtraLarge READ cornerExtraLarge CONSTANT)
    Q_PROPERTY(int iconFill READ iconFill CONSTANT)
    Q_PROPERTY(int iconOpticalSize READ iconOpticalSize CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    // The instance of an engine (created on first use).
    static Theme* of(QQmlEngine& engine);

    // Swaps the pair without touching the mode or m_dark; equal themes send no signal.
    void setThemes(const ThemeData& light, const ThemeData& dark);
    // One rebuild of the root view: both themes from the builder (cached while their
    // signature holds), the builder's theme mode and the effective interface scale.
    void refresh(ThemeBuilder& builder, const PlatformColors& platform, double storedScale, bool tv);
    // The same with the two themes and the mode already at hand: one notification, none when nothing moved.
    void apply(const ThemeData& light, const ThemeData& dark, ThemeMode mode, double storedScale, bool tv);
    // Unlike setThemes() and setScale(), this emits changed() even when the mode is the same,
    // because update() does not compare.
    void setThemeMode(ThemeMode mode);
    // Not part of apply(), so the system's brightness has to be reported separately; while the
    // mode is light or dark it waits without effect on m_dark.
    void setSystemDark(bool dark);
    // Takes the final factor as it is; apply() is the way in for a stored scale, which it first
    // turns into an effective one.
    void setScale(double scale);
    // The root view's way to change the theme mode (it stores the mode and
    // rebuilds); without a root view the mode only changes here.
    void setThemeModeChooser(std::function<void(ThemeMode)> chooser) { m_chooser = std::move(chooser); }
    // With a chooser set, m_mode does not change here by itself: it moves when the chooser's work
    // comes back through setThemeMode() or apply().
    void chooseThemeMode(ThemeMode mode);

    // The reference is to a member, so its contents change with the next setThemes(), and after a
    // mode switch it still names the old side; take it anew rather than keep it.
    const ThemeData& current() const { return m_dark ? m_darkTheme : m_lightTheme; }
    const ThemeData& lightTheme() const { return m_lightTheme; }
    const ThemeData& darkTheme() const { return m_darkTheme; }
    ThemeMode themeMode() const { return m_mode; }

    // A new colour needs a ColorRole, a getter here and a Q_PROPERTY with NOTIFY changed; without
    // the signal bindings would keep the old theme's colour.
    QColor primary() const { return role(ColorRole::primary); }
    QColor onPrimary() const { return role(ColorRole::onPrimary); }
    QColor primaryContainer() const { return role(ColorRole::primaryContainer); }
    QColor onPrimaryContainer() const { return role(ColorRole::onPrimaryContainer); }
    QColor primaryFixed() const { return role(ColorRole::primaryFixed); }
    QColor primaryFixedDim() const { return role(ColorRole::primaryFixedDim); }
    QColor onPrimaryFixed() const { return role(ColorRole::onPrimaryFixed); }
    QColor onPrimaryFixedVariant() const { return role(ColorRole::onPrimaryFixedVariant); }
    QColor secondary() const { return role(ColorRole::secondary); }
    QColor onSecondary() const { return role(ColorRole::onSecondary); }
    QColor secondaryContainer() const { return role(ColorRole::secondaryContainer); }
    QColor onSecondaryContainer() const { return role(ColorRole::onSecondaryContainer); }
    QColor secondaryFixed() const { return role(ColorRole::secondaryFixed); }
    QColor secondaryFixedDim() const { return role(ColorRole::secondaryFixedDim); }
    QColor onSecondaryFixed() const { return role(ColorRole::onSecondaryFixed); }
    QColor onSecondaryFixedVariant() const { return role(ColorRole::onSecondaryFixedVariant); }
    QColor tertiary() const { return role(ColorRole::tertiary); }
    QColor onTertiary() const { return role(ColorRole::onTertiary); }
    QColor tertiaryContainer() const { return role(ColorRole::tertiaryContainer); }
    QColor onTertiaryContainer() const { return role(ColorRole::onTertiaryContainer); }
    QColor tertiaryFixed() const { return role(ColorRole::tertiaryFixed); }
    QColor tertiaryFixedDim() const { return role(ColorRole::tertiaryFixedDim); }
    QColor onTertiaryFixed() const { return role(ColorRole::onTertiaryFixed); }
    QColor onTertiaryFixedVariant() const { return role(ColorRole::onTertiaryFixedVariant); }
    QColor error() const { return role(ColorRole::error); }
    QColor onError() const { return role(ColorRole::onError); }
    QColor errorContainer() const { return role(ColorRole::errorContainer); }
    QColor onErrorContainer() const { return role(ColorRole::onErrorContainer); }
    QColor surface() const { return role(ColorRole::surface); }
    QColor onSurface() const { return role(ColorRole::onSurface); }
    QColor surfaceDim() const { return role(ColorRole::surfaceDim); }
    QColor surfaceBright() const { return role(ColorRole::surfaceBright); }
    QColor surfaceContainerLowest() const { return role(ColorRole::surfaceContainerLowest); }
    QColor surfaceContainerLow() const { return role(ColorRole::surfaceContainerLow); }
    QColor surfaceContainer() const { return role(ColorRole::surfaceContainer); }
    QColor surfaceContainerHigh() const { return role(ColorRole::surfaceContainerHigh); }
    // textTone() takes this surface as the background to measure against, so its tone also decides
    // where fixed colours get shifted.
    QColor surfaceContainerHighest() const { return role(ColorRole::surfaceContainerHighest); }
    QColor onSurfaceVariant() const { return role(ColorRole::onSurfaceVariant); }
    QColor outline() const { return role(ColorRole::outline); }
    QColor outlineVariant() const { return role(ColorRole::outlineVariant); }
    QColor shadow() const { return role(ColorRole::shadow); }
    QColor scrim() const { return role(ColorRole::scrim); }
    QColor inverseSurface() const { return role(ColorRole::inverseSurface); }
    QColor onInverseSurface() const { return role(ColorRole::onInverseSurface); }
    QColor inversePrimary() const { return role(ColorRole::inversePrimary); }
    QColor surfaceTint() const { return role(ColorRole::surfaceTint); }

    // The outcome, not the setting: with mode system and a dark system this is true while
    // themeModeText() still names the system mode.
    bool dark() const { return m_dark; }
    // QML reads the mode as text under the name themeMode; the C++ themeMode() returns the enum.
    QString themeModeText() const { return themeModeName(m_mode); }
    // Asking for a family registers its bundled files.
    QString fontFamily() const;
    // The icon families do not depend on the theme, so their properties can be CONSTANT, while
    // fontFamily follows current().
    QString iconFontFamily() const;
    QString outlinedIconFontFamily() const;
    // A factor kept for the views to apply; no getter here multiplies by it, so the 16 of
    // bodyLarge stays 16 at scale 1.5.
    double scale() const { return m_scale; }
    // This and tv() are read from the theme data, not from the platform, so they say what the
    // theme was built for.
    bool desktop() const { return current().desktop; }
    bool tv() const { return current().tv; }
    // Compact and TV focus are values of one field, so at most one of the two is true; both are
    // false for any other style.
    bool compactButtons() const { return current().buttons == ButtonStyle::compact; }
    bool tvFocusButtons() const { return current().buttons == ButtonStyle::tvFocus; }
    // Icon buttons have a field of their own and can differ from the other buttons.
    bool tvFocusIconButtons() const { return current().iconButtons == ButtonStyle::tvFocus; }
    // The four metrics from here on ask only about compact: that style gives 16, 8, 36 and -2,
    // while TV focus shares 24, 10, 40 and 0 with the rest.
    double buttonPaddingHorizontal() const { return compactButtons() ? 16 : 24; }
    double buttonPaddingVertical() const { return compactButtons() ? 8 : 10; }
    double buttonMinimumSize() const { return compactButtons() ? 36 : 40; }
    double visualDensity() const { return compactButtons() ? -2 : 0; }
    double tvFocusBorderWidth() const { return current().tvFocus.borderWidth; }
    // An alias, like the indicator below: the bar's background equals surfaceContainer and its
    // indicator secondaryContainer, in either theme.
    QColor navigationBarBackground() const { return role(ColorRole::surfaceContainer); }
    QColor navigationBarIndicator() const { return role(ColorRole::secondaryContainer); }
    // The literals from here to iconWeight() are the same in both themes, which is what lets their
    // properties be CONSTANT.
    int navigationLabelSize() const { return 12; }
    int navigationLabelWeight() const { return 600; }
    int iconWeight() const { return 500; }
    // Each style is built anew on a call, from pixel size, weight and letter spacing in that
    // order; the family comes from the theme, so the properties need NOTIFY. The negative spacing
    // here draws letters 0.25 pixels closer.
    QFont displayLarge() const { return textStyle(57, 400, -0.25); }
    QFont displayMedium() const { return textStyle(45, 400, 0); }
    QFont displaySmall() const { return textStyle(36, 400, 0); }
    QFont headlineLarge() const { return textStyle(32, 400, 0); }
    QFont headlineMedium() const { return textStyle(28, 400, 0); }
    QFont headlineSmall() const { return textStyle(24, 400, 0); }
    QFont titleLarge() const { return textStyle(22, 400, 0); }
    // Weight 500 is QFont::Medium and the 400 above is QFont::Normal; the number is cast to the
    // enum, so it has to stay within 1 to 1000.
    QFont titleMedium() const { return textStyle(16, 500, 0.15); }
    QFont titleSmall() const { return textStyle(14, 500, 0.1); }
    QFont bodyLarge() const { return textStyle(16, 400, 0.5); }
    QFont bodyMedium() const { return textStyle(14, 400, 0.25); }
    QFont bodySmall() const { return textStyle(12, 400, 0.4); }
    QFont labelLarge() const { return textStyle(14, 500, 0.1); }
    QFont labelMedium() const { return textStyle(12, 500, 0.5); }
    QFont labelSmall() const { return textStyle(11, 500, 0.5); }
    // Corner radii of the Material 3 shape scale.
    double cornerExtraSmall() const { return 4; }
    // The steps rise by 4 up to cornerLarge(), then jump from 16 to 28, so a radius cannot be
    // worked out from its position.
    double cornerSmall() const { return 8; }
    double cornerMedium() const { return 12; }
    double cornerLarge() const { return 16; }
    double cornerExtraLarge() const { return 28; }
    int iconFill() const { return 1; }
    int iconOpticalSize() const { return 24; }

    // Gives the colour of the moment. A QML binding that only calls this function is not run again
    // on changed(); it has to read a notifying property, such as dark, as well.
    Q_INVOKABLE QColor roleColor(const QString& name) const;
    // A fixed colour as text: the colour itself where it reads on every
    // surface of the scheme, else a tone of the same hue and chroma that does
    // (darker in the light theme). Dots and fills keep the fixed colour.
    Q_INVOKABLE QColor textTone(const QColor& fixed) const;

Q_SIGNALS:
    // Stands for every notifying property at once: one emission makes QML read all of the bound
    // ones again, which is why apply() sends it once instead of after each setter.
    void changed();

private:
    // fromRgba keeps the alpha of the stored value, which the QColor constructor taking a QRgb
    // would drop.
    QColor role(ColorRole r) const { return QColor::fromRgba(current().scheme[r]); }
    // A style of the Material 3 type scale in the theme's font family.
    QFont textStyle(int pixelSize, int weight, double letterSpacing) const;
    // Has to run after a write to m_mode or m_systemDark; otherwise m_dark is stale and current()
    // returns the wrong side.
    void update();

    // Both sides stay in memory, so a mode or system switch flips m_dark and builds nothing.
    ThemeData m_lightTheme;
    ThemeData m_darkTheme;
    // What was chosen, not what is shown; with system the answer comes from m_systemDark.
    ThemeMode m_mode = ThemeMode::system;
    bool m_systemDark = false;
    // Derived by update() from the two fields above: mode dark gives true, mode light false, mode
    // system the value of m_systemDark.
    bool m_dark = false;
    double m_scale = 1.0;
    // May be empty; chooseThemeMode() tests it before calling.
    std::function<void(ThemeMode)> m_chooser;
};

} // namespace vorn
