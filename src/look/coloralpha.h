#pragma once

#include <QColor>

#include <algorithm>

namespace vorn {

// The colour with its own alpha scaled by an opacity clamped to 0..1.
inline QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

} // namespace vorn
