/*
 * Builds a tonal-spot scheme from the stored accent colour, or nothing when none is set.
 */
#include "look/platformcolors.h"

#include "look/dynamicscheme.h"

namespace vorn {

std::optional<ColorScheme> PlatformColors::dynamicScheme(Brightness brightness) const
{
    if (!m_accent)
        return std::nullopt;
    // Unqualified, the name would find this member and not the free function.
    return vorn::dynamicScheme(*m_accent, brightness, SchemeVariant::tonalSpot);
}

} // namespace vorn
