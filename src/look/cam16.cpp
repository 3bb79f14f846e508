/*
 * Turns an sRGB or XYZ colour into CAM16 appearance values. make() first reduces the viewing
 * environment to a set of factors, and fromXyz() applies them: it adapts the cone responses,
 * compresses them, forms opponent signals and derives hue, lightness, chroma and the rest from
 * those. Values can only be compared when they were computed under the same conditions, which is
 * why standard() supplies one shared default.
 */
#include "look/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

using colour::Vec3;

// CAT16: XYZ to the cone-like responses in which adaptation happens.
const colour::Mat3 kCat16 = { {
    { 0.401288, 0.650173, -0.051461 },
    { -0.250268, 1.204414, 0.045854 },
    { -0.002079, 0.048952, 0.953127 },
} };

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

// A surround of 2 gives f = 1, hence c = 0.69 and nc = 1; a surround of 0 gives f = 0.8 and c =
// 0.525.
ViewingConditions ViewingConditions::make(
    const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar, double surround, bool discounting)
{
    ViewingConditions vc;
    const Vec3 white = colour::multiply(whitePoint, kCat16);
    const double f = 0.8 + surround / 10;
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10) : lerp(0.525, 0.59, (f - 0.8) * 10);
    double d = discounting ? 1 : f * (1 - (1 / 3.6) * std::exp((-adaptingLuminance - 42) / 92));
    d = std::clamp(d, 0.0, 1.0);
    vc.nc = f;
    // With d = 1 adaptation is complete and the white scales to 100 in each channel; with d = 0
    // the factor is 1 and nothing changes.
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100 / white[i]) + 1 - d;
    const double k = 1 / (5 * adaptingLuminance + 1);
    const double k4 = k * k * k * k;
    const double k4f = 1 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    vc.n = colour::yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 adapted {};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * white[i] / 100, 0.42);
        adapted[i] = 400 * factor / (factor + 27.13);
    }
    vc.aw = (2 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * vc.nbb;
    return vc;
}

const ViewingConditions& ViewingConditions::standard()
{
    // Built on the first call and shared from then on.
    static const ViewingConditions vc
        = make(colour::kWhitePointD65, 200 / std::numbers::pi * colour::yFromLstar(50) / 100, 50, 2, false);
    return vc;
}

Cam16 Cam16::fromArgb(QRgb argb, const ViewingConditions& vc)
{
    return fromXyz(colour::xyzFromArgb(argb), vc);
}

Cam16 Cam16::fromXyz(const Vec3& xyz, const ViewingConditions& vc)
{
    const Vec3 cone = colour::multiply(xyz, kCat16);
    Vec3 a {};
    for (int i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        // pow() gives NaN for a negative base here, so the magnitude is compressed and the sign
        // put back afterwards.
        const double factor = std::pow(vc.fl * std::abs(discounted) / 100, 0.42);
        a[i] = colour::signum(discounted) * 400 * factor / (factor + 27.13);
    }
    const double redGreen = (11 * a[0] - 12 * a[1] + a[2]) / 11;
    const double yellowBlue = (a[0] + a[1] - 2 * a[2]) / 9;
    const double u = (20 * a[0] + 20 * a[1] + 21 * a[2]) / 20;
    const double p2 = (40 * a[0] + 20 * a[1] + a[2]) / 20;

    const double atanDegrees = std::atan2(yellowBlue, redGreen) * 180 / std::numbers::pi;
    // atan2 yields -180 to 180 degrees; a negative angle is turned once round, so -30 becomes 330.
    const double hue = atanDegrees < 0 ? atanDegrees + 360 : atanDegrees >= 360 ? atanDegrees - 360 : atanDegrees;

    const double ac = p2 * vc.nbb;
    const double j = 100 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = 4 / vc.c * std::sqrt(j / 100) * (vc.aw + 4) * vc.flRoot;
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180 + 2) + 3.8);
    const double p1 = 50000.0 / 13 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where u is 0, so t and chroma come out as
    // 0.
    const double t = p1 * std::hypot(redGreen, yellowBlue) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    const double chroma = alpha * std::sqrt(j / 100);

    Cam16 cam;
    cam.hue = hue;
    cam.chroma = chroma;
    cam.j = j;
    cam.q = q;
    cam.m = chroma * vc.flRoot;
    cam.s = 50 * std::sqrt(alpha * vc.c / (vc.aw + 4));
    return cam;
}

} // namespace vorn
