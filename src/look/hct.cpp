/*
 * Finds the sRGB colour for a hue, chroma and tone, and uses that to shift one colour's hue
 * towards another's. solveHct() turns tone into a luminance and first tries Newton's method for
 * the exact colour. If that leaves the sRGB cube, it searches the cube's boundary at the same
 * luminance for the target hue, giving up chroma instead. Both searches share the matrices and
 * rounding planes of one SolverSpace, and linear channels run from 0 to 100.
 */
#include "look/hct.h"

#include "look/cam16.h"
#include "look/colorutils.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace vorn {

namespace {

using colour::Mat3;
using colour::Vec3;

constexpr double kPi = std::numbers::pi;

// Linear RGB to the discounted, luminance-scaled cone responses of the standard viewing
// conditions, and back: the space in which CAM16 hue is a simple function.
struct SolverSpace {
    Mat3 scaledDiscountFromLinearRgb {};
    Mat3 linearRgbFromScaledDiscount {};
    std::array<double, 255> criticalPlanes {};

    SolverSpace()
    {
        const ViewingConditions& vc = ViewingConditions::standard();
        const Mat3 cat16 = { {
            { 0.401288, 0.650173, -0.051461 },
            { -0.250268, 1.204414, 0.045854 },
            { -0.002079, 0.048952, 0.953127 },
        } };
        Mat3 scale {};
        for (int i = 0; i < 3; ++i)
            scale[i][i] = vc.rgbD[i] * vc.fl / 100;
        // The steps apply from right to left: linear RGB to XYZ, to cone responses, then the
        // discount and scale per channel. Folding them into one matrix leaves hueOf() a single
        // multiplication.
        scaledDiscountFromLinearRgb = colour::multiply(scale, colour::multiply(cat16, colour::kXyzFromLinearRgb));
        linearRgbFromScaledDiscount = colour::inverse(scaledDiscountFromLinearRgb);
        // The linear values at which an sRGB channel crosses from one integer to the next.
        for (int i = 0; i < 255; ++i) {
            const double normalized = (i + 0.5) / 255;
            // This undoes the sRGB curve, linear near black and a power above it. Plane 0 lies at
            // 0.5 / 255, about 0.00196, which gives roughly 0.0152 on the 0 to 100 scale.
            criticalPlanes[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100
                                                          : std::pow((normalized + 0.055) / 1.055, 2.4) * 100;
        }
    }
};

const SolverSpace& space()
{
    // Built on first use, then shared by later calls.
    static const SolverSpace s;
    return s;
}

double sanitizeRadians(double angle)
{
    // Adding four full turns keeps fmod's operand positive for the small negative angles passed
    // here: -pi/2 becomes 3pi/2.
    return std::fmod(angle + kPi * 8, kPi * 2);
}

double chromaticAdaptation(double component)
{
    // The sign is put back afterwards because a fractional power of a negative number is NaN. The
    // result stays below 400 in size.
    const double af = std::pow(std::abs(component), 0.42);
    return colour::signum(component) * 400 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    // Solves the forward formula for the power term: 14.22 leads back to about 1. The floor at
    // zero keeps pow from a negative base when the input exceeds 400.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400 - adaptedAbs));
    return colour::signum(adapted) * std::pow(base, 1 / 0.42);
}

// CAM16 hue, in radians, of a linear RGB colour.
double hueOf(const Vec3& linear)
{
    const Vec3 scaled = colour::multiply(linear, space().scaledDiscountFromLinearRgb);
    const double r = chromaticAdaptation(scaled[0]);
    const double g = chromaticAdaptation(scaled[1]);
    const double b = chromaticAdaptation(scaled[2]);
    const double a = (11 * r - 12 * g + b) / 11;
    const double yb = (r + g - 2 * b) / 9;
    // The angle lies between -pi and pi, so hues must be compared with inCyclicOrder(), which
    // handles the wrap.
    return std::atan2(yb, a);
}

bool inCyclicOrder(double a, double b, double c)
{
    // True when b comes before c going upwards from a, even across zero: 350, 10 and 30 degrees
    // give 20 < 40.
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerpAt(const Vec3& from, double coordinate, const Vec3& to, int axis)
{
    // The two ends must differ on this axis, or this divides by zero; boundaryColor() skips axes
    // where they are equal.
    const double t = (coordinate - from[axis]) / (to[axis] - from[axis]);
    return { from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t };
}

bool bounded(double x)
{
    return x >= 0 && x <= 100;
}

// The n-th of the twelve points where the plane of luminance y meets an edge of the RGB cube,
// or nothing when that edge does not reach it.
std::optional<Vec3> cubeEdgePoint(double y, int n)
{
    const Vec3& k = colour::kYFromLinearRgb;
    // Each group of four n leaves one channel free, red, then green, then blue, and the position
    // in the group picks the corner of the other two. For n = 6, first is 100 and second is 0, so
    // blue is 100, red is 0 and green is solved from y.
    const double first = n % 4 <= 1 ? 0 : 100;
    const double second = n % 2 == 0 ? 0 : 100;
    if (n < 4) {
        const double r = (y - first * k[1] - second * k[2]) / k[0];
        return bounded(r) ? std::optional<Vec3>({ r, first, second }) : std::nullopt;
    }
    if (n < 8) {
        const double g = (y - second * k[0] - first * k[2]) / k[1];
        return bounded(g) ? std::optional<Vec3>({ second, g, first }) : std::nullopt;
    }
    const double b = (y - first * k[0] - second * k[1]) / k[2];
    return bounded(b) ? std::optional<Vec3>({ first, second, b }) : std::nullopt;
}

// The edge of the luminance-y polygon of the cube on which the target hue lies.
std::pair<Vec3, Vec3> boundarySegment(double y, double targetHue)
{
    Vec3 left {}, right {};
    double leftHue = 0, rightHue = 0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> mid = cubeEdgePoint(y, n);
        if (!mid)
            continue;
        const double midHue = hueOf(*mid);
        if (!initialized) {
            // The first point serves as both ends, so the arc starts as the whole circle.
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // With equal end hues inCyclicOrder() is false for every point, so uncut lets the second
        // point make the first cut. Later points count only if they fall inside the current arc,
        // and the part holding the target is kept.
        if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return { left, right };
}

int planeBelow(double x)
{
    // Plane i sits at i + 0.5 on the 0 to 255 scale. For 100.2 the plane below is 99, at 99.5, and
    // the plane above is 100, at 100.5.
    return static_cast<int>(std::floor(x - 0.5));
}
int planeAbove(double x)
{
    return static_cast<int>(std::ceil(x - 0.5));
}

// The most chromatic colour of luminance y and the target hue: bisect the boundary edge,
// stepping only between the planes where a channel's rounded sRGB value changes.
Vec3 boundaryColor(double y, double targetHue)
{
    auto [left, right] = boundarySegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane = 0, rPlane = 0;
        // Rounding outwards makes the planes enclose the segment. The ends may be -1 or 255,
        // outside the table, but a midpoint taken while they are more than one apart stays within
        // 0 to 254.
        if (left[axis] < right[axis]) {
            lPlane = planeBelow(colour::trueDelinearized(left[axis]));
            rPlane = planeAbove(colour::trueDelinearized(right[axis]));
        } else {
            lPlane = planeAbove(colour::trueDelinearized(left[axis]));
            rPlane = planeBelow(colour::trueDelinearized(right[axis]));
        }
        // Eight halvings reduce the widest span, 256, to 1.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = lerpAt(left, space().criticalPlanes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // Little rounding difference remains between the ends, so their midpoint stands for both.
    return { (left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2 };
}

// Newton's method on CAM16 lightness J for the exact hue and chroma at luminance y; nothing
// when the colour lies outside the sRGB cube.
std::optional<QRgb> solveByLightness(double hueRadians, double chroma, double y)
{
    const ViewingConditions& vc = ViewingConditions::standard();
    // A starting guess near the answer: y = 25 gives J = 55.
    double j = std::sqrt(y) * 11;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2) + 3.8);
    const double p1 = eHue * (50000.0 / 13) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100;
        // Avoids dividing by zero when J is 0; zero chroma needs no scaling.
        const double alpha = chroma == 0 || j == 0 ? 0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23 * (p2 + 0.305) * t / (23 * p1 + 11 * t * hCos + 108 * t * hSin);
        // Both opponent values use the target angle, so the hue holds while J changes.
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460 * p2 + 451 * a + 288 * b) / 1403;
        const double gA = (460 * p2 - 891 * a - 261 * b) / 1403;
        const double bA = (460 * p2 - 220 * a - 6300 * b) / 1403;
        const Vec3 scaled
            = { inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA) };
        const Vec3 linear = colour::multiply(scaled, space().linearRgbFromScaledDiscount);
        // A negative channel means the colour is out of gamut, and solveHct() falls back to the
        // boundary.
        if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0)
            return std::nullopt;
        const Vec3& k = colour::kYFromLinearRgb;
        // The luminance this J really yields. If it is 20 at J = 50 and y is 25, the step below
        // adds 5 * 50 / 40 = 6.25, giving 56.25.
        const double fnj = k[0] * linear[0] + k[1] * linear[1] + k[2] * linear[2];
        if (fnj <= 0)
            return std::nullopt;
        // The fifth round accepts its result even if it misses the tolerance.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            // The extra 0.01 admits colours on the cube's edge despite rounding error.
            if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01)
                return std::nullopt;
            return colour::argbFromLinearRgb(linear);
        }
        // Luminance grows roughly with the square of J.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return std::nullopt;
}

} // namespace

QRgb solveHct(double hue, double chroma, double tone)
{
    // Near zero chroma hue has no visible effect, and at the ends of the tone range only black or
    // white remains, so a grey of that tone is enough.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return colour::argbFromLstar(tone);
    const double hueRadians = colour::sanitizeDegrees(hue) / 180 * kPi;
    const double y = colour::yFromLstar(tone);
    if (const std::optional<QRgb> exact = solveByLightness(hueRadians, chroma, y))
        return *exact;
    return colour::argbFromLinearRgb(boundaryColor(y, hueRadians));
}

Hct::Hct(QRgb argb)
    : m_argb(argb)
{
    // Hue, chroma and tone are measured from the final colour, so an Hct built by from() can
    // report less chroma than was asked for.
    const Cam16 cam = Cam16::fromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = colour::lstarFromArgb(argb);
}

Hct Hct::fromArgb(QRgb argb)
{
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solveHct(hue, chroma, tone));
}

QRgb harmonizeColor(QRgb design, QRgb source)
{
    const Hct from = Hct::fromArgb(design);
    const Hct to = Hct::fromArgb(source);
    const double difference = colour::differenceDegrees(from.hue(), to.hue());
    // Moves half the way, at most 15 degrees. From 20 to 100, half is 40, capped to 15, giving 35;
    // from 10 to 350 it turns back by 10 to 0.
    const double rotation = std::min(difference * 0.5, 15.0);
    const double direction = colour::sanitizeDegrees(to.hue() - from.hue()) <= 180 ? 1 : -1;
    const double hue = colour::sanitizeDegrees(from.hue() + rotation * direction);
    return Hct::from(hue, from.chroma(), from.tone()).argb();
}

} // namespace vorn
