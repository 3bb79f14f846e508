#pragma once

#include <QRgb>

#include <array>

// sRGB, CIE XYZ and L* arithmetic shared by the colour-appearance code. Linear RGB and Y
// are on a 0..100 scale.
namespace vorn::colour {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 multiply(const Vec3& v, const Mat3& m);
Mat3 multiply(const Mat3& a, const Mat3& b);
Mat3 inverse(const Mat3& m);

// sRGB (D65) to CIE XYZ.
extern const Mat3 kXyzFromLinearRgb;
extern const Mat3 kLinearRgbFromXyz;
// The luminance row of kXyzFromLinearRgb.
extern const Vec3 kYFromLinearRgb;
extern const Vec3 kWhitePointD65;

double linearized(int component); // 0..255 → 0..100
double trueDelinearized(double linear); // 0..100 → 0..255, unrounded
int delinearized(double linear); // 0..100 → 0..255, rounded and clamped

QRgb argbFromLinearRgb(const Vec3& linear);
Vec3 linearRgbFromArgb(QRgb argb);
Vec3 xyzFromArgb(QRgb argb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(QRgb argb);
QRgb argbFromLstar(double lstar);

double sanitizeDegrees(double degrees); // into [0, 360)
double differenceDegrees(double a, double b); // shortest distance, 0..180
double signum(double x);

} // namespace vorn::colour
