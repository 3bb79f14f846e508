#pragma once

#include "look/colorscheme.h"

#include <optional>

namespace vorn {

// The platform's dynamic colours, derived from its accent colour. The Linux stand-in has no
// system accent colour, so it offers none unless one is set (as tests do).
class PlatformColors {
public:
    std::optional<QRgb> accent() const { return m_accent; }
    void setAccent(std::optional<QRgb> accent) { m_accent = accent; }

    // The platform's scheme for a brightness, or nothing without an accent colour.
    std::optional<ColorScheme> dynamicScheme(Brightness brightness) const;

private:
    std::optional<QRgb> m_accent;
};

} // namespace vorn
