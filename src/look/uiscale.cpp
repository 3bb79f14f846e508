/*
 * Turns a stored interface scale into the effective one and describes the enlarged or reduced
 * logical screen a scaled child lays out on.
 */
#include "look/uiscale.h"

#include <cmath>

namespace vorn {

double effectiveUiScale(double storedScale, bool android, bool tv)
{
    return android && !tv ? storedScale * kPhoneScaleFactor : storedScale;
}

bool isUnitScale(double scale)
{
    return std::abs(scale - 1) < kUnitScaleTolerance;
}

MediaDescription scaledMedia(const MediaDescription& media, double scale)
{
    if (isUnitScale(scale))
        return media;
    MediaDescription child = media;
    child.size = media.size / scale;
    // Size and ratio move in opposite directions, so physical pixels stay the same: at 0.85 a
    // width of 340 becomes 400.
    child.devicePixelRatio = media.devicePixelRatio * scale;
    child.safeArea = media.safeArea / scale;
    child.rawSafeArea = media.rawSafeArea / scale;
    child.viewInsets = media.viewInsets / scale;
    child.gestureInsets = media.gestureInsets / scale;
    return child;
}

} // namespace vorn
