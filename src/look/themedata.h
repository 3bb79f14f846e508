#pragma once

#include "look/colorscheme.h"

#include <QString>

namespace vorn {

// How filled, outlined, text and icon buttons are sized and focused.
enum class ButtonStyle {
    standard, // the platform defaults (Android phones; icon buttons off TV)
    compact, // the desktop: insets 16 × 8, minimum 36 × 36, density −2
    tvFocus, // TV: the inverse-surface focus look of tvFocusButtonStyle
};

// The inverse-surface look a focused button takes on TV; nothing applies while unfocused.
struct TvFocusButtonStyle {
    QRgb background = 0;
    QRgb foreground = 0;
    QRgb overlay = 0;
    QRgb border = 0;
    double borderWidth = 2;
    bool operator==(const TvFocusButtonStyle&) const = default;
};

// One application theme: the scheme of one brightness and what the screens take from it.
struct ThemeData {
    ColorScheme scheme;
    QString fontFamily;
    bool desktop = true;
    bool tv = false;
    ButtonStyle buttons = ButtonStyle::standard;
    ButtonStyle iconButtons = ButtonStyle::standard;
    TvFocusButtonStyle tvFocus;

    Brightness brightness() const { return scheme.brightness; }
    bool operator==(const ThemeData&) const = default;
};

} // namespace vorn
