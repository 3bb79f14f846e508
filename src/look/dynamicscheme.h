#pragma once

#include "look/colorscheme.h"
#include "look/tonalpalette.h"

namespace vorn {

enum class SchemeVariant { tonalSpot, monochrome };

// The six tonal palettes a scheme variant derives from its seed.
struct SchemePalettes {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static SchemePalettes of(QRgb seed, SchemeVariant variant);
};

// The Material 3 dynamic-colour scheme of a seed at standard contrast (level 0).
ColorScheme dynamicScheme(QRgb seed, Brightness brightness, SchemeVariant variant);

} // namespace vorn
