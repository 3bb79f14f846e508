/*
 * Converts colours between 8-bit sRGB, linear RGB, XYZ and L*, with a few matrix and angle helpers
 * beside them. The path from a pixel is linearized() for each channel, then a matrix to XYZ, then
 * Y to L*; the way back to a pixel ends in delinearized(), which rounds and clamps. Linear values,
 * Y and the white point share the 0 to 100 scale, so the steps chain without rescaling.
 */
#include "look/colorutils.h"

#include <algorithm>
#include <cmath>

namespace vorn::colour {

namespace {

// The two branches of labF meet at this value: both give 6/29 there, which is L* 8.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16) / 116;
}

double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116 * ft - 16) / kKappa;
}

} // namespace

const Mat3 kXyzFromLinearRgb = { {
    { 0.41233895, 0.35762064, 0.18051042 },
    { 0.2126, 0.7152, 0.0722 },
    { 0.01932141, 0.11916382, 0.95034478 },
} };

const Mat3 kLinearRgbFromXyz = { {
    { 3.2413774792388685, -1.5376652402851851, -0.49885366846268053 },
    { -0.9691452513005321, 1.8758853451067872, 0.04156585616912061 },
    { 0.05562093689691305, -0.20395524564742123, 1.0571799111220335 },
} };

const Vec3 kYFromLinearRgb = { 0.2126, 0.7152, 0.0722 };
const Vec3 kWhitePointD65 = { 95.047, 100.0, 108.883 };

// Treats v as a column vector, so each matrix row yields one output component.
Vec3 multiply(const Vec3& v, const Mat3& m)
{
    Vec3 out {};
    for (int row = 0; row < 3; ++row)
        out[row] = v[0] * m[row][0] + v[1] * m[row][1] + v[2] * m[row][2];
    return out;
}

// Applied to a vector, the product has the effect of b first and then a.
Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 out {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

// Divides the adjugate by the determinant, so m must not be singular.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 out {};
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

double linearized(int component)
{
    const double normalized = component / 255.0;
    // Components 0 to 10 fall on the linear part: 10 / 255 is 0.0392, while 11 / 255 is 0.0431.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100;
}

double trueDelinearized(double linear)
{
    const double normalized = linear / 100;
    const double encoded
        = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255;
}

int delinearized(double linear)
{
    // Half-way values round up, as the reference implementation's rounding does.
    return std::clamp(static_cast<int>(std::floor(trueDelinearized(linear) + 0.5)), 0, 255);
}

QRgb argbFromLinearRgb(const Vec3& linear)
{
    return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Vec3 linearRgbFromArgb(QRgb argb)
{
    return { linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb)) };
}

Vec3 xyzFromArgb(QRgb argb)
{
    return multiply(linearRgbFromArgb(argb), kXyzFromLinearRgb);
}

double yFromLstar(double lstar)
{
    // L* 50 gives 66 / 116 = 0.569, whose cube 0.184 makes Y 18.4.
    return 100 * labInvF((lstar + 16) / 116);
}

double lstarFromY(double y)
{
    return labF(y / 100) * 116 - 16;
}

double lstarFromArgb(QRgb argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

QRgb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its first argument: -30 stays -30 here and becomes 330 below.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360 : degrees;
}

double differenceDegrees(double a, double b)
{
    // 350 and 10 are 340 apart, and 180 - |340 - 180| gives 20. The plain difference of the inputs
    // must not exceed 360.
    return 180 - std::abs(std::abs(a - b) - 180);
}

double signum(double x)
{
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

} // namespace vorn::colour
