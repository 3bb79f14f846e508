#pragma once

#include <QMarginsF>
#include <QSizeF>

namespace vorn {

// Phones and tablets lay the interface out a little smaller than the desktop and TV.
inline constexpr double kPhoneScaleFactor = 0.85;
// Below this distance from 1 the scale box adds no layer.
inline constexpr double kUnitScaleTolerance = 0.001;

double effectiveUiScale(double storedScale, bool android, bool tv);
bool isUnitScale(double scale);

// What the scaled child sees of its screen.
struct MediaDescription {
    QSizeF size;
    double devicePixelRatio = 1;
    QMarginsF safeArea;
    QMarginsF rawSafeArea;
    QMarginsF viewInsets;
    QMarginsF gestureInsets;
    double textScale = 1;
    bool operator==(const MediaDescription&) const = default;
};

// The media description of a child laid out on a logical screen of size / scale.
MediaDescription scaledMedia(const MediaDescription& media, double scale);

} // namespace vorn
