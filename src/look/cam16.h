#pragma once

#include "look/colorutils.h"

namespace vorn {

// The CAM16 viewing conditions; the colour utilities use one fixed set of them.
struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    colour::Vec3 rgbD {};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    static ViewingConditions make(const colour::Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
        double surround, bool discounting);
    // sRGB white, 200/π × Y(50) / 100 cd/m², a background of L* 50, average surround.
    static const ViewingConditions& standard();
};

// CAM16 appearance correlates of a colour.
struct Cam16 {
    double hue = 0; // degrees
    double chroma = 0;
    double j = 0; // lightness
    double q = 0; // brightness
    double m = 0; // colourfulness
    double s = 0; // saturation

    static Cam16 fromArgb(QRgb argb, const ViewingConditions& vc = ViewingConditions::standard());
    static Cam16 fromXyz(const colour::Vec3& xyz, const ViewingConditions& vc = ViewingConditions::standard());
};

} // namespace vorn
