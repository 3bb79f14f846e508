#include "look/dynamicscheme.h"

namespace vorn {

ColorScheme dynamicScheme(QRgb seed, Brightness brightness, SchemeVariant)
{
    ColorScheme scheme;
    scheme.brightness = brightness;
    scheme.colors.fill(seed);
    return scheme;
}

} // namespace vorn
