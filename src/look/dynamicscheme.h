#pragma once

#include "look/colorscheme.h"

namespace vorn {

enum class SchemeVariant { tonalSpot, monochrome };

// The Material 3 dynamic-colour scheme of a seed at standard contrast.
ColorScheme dynamicScheme(QRgb seed, Brightness brightness, SchemeVariant variant);

} // namespace vorn
