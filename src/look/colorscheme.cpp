/*
 * Finds a colour role by scanning the name table, whose indexes equal the enum values.
 */
#include "look/colorscheme.h"

namespace vorn {

std::optional<ColorRole> colorRoleByName(std::string_view name)
{
    for (size_t i = 0; i < kColorRoleNames.size(); ++i) {
        if (kColorRoleNames[i] == name)
            return static_cast<ColorRole>(i);
    }
    return std::nullopt;
}

} // namespace vorn
