/*
 * Finds tones at a wanted contrast by going from L* to luminance, solving the ratio there and
 * converting back. lighter() and darker() report failure as -1; the Unsafe variants replace that
 * with white or black, so their result is a tone in range but may miss the ratio.
 */
#include "look/contrast.h"

#include "look/colorutils.h"

#include <algorithm>
#include <cmath>

namespace vorn::contrast {

namespace {

double ratioOfYs(double y1, double y2)
{
    const double lighterY = std::max(y1, y2);
    const double darkerY = lighterY == y2 ? y1 : y2;
    // The 5 is WCAG's 0.05 on the 0 to 100 scale, so white on black gives 105 / 5 = 21.
    return (lighterY + 5) / (darkerY + 5);
}

// The L* of a luminance is computed slightly off; these margins keep the ratio reached.
constexpr double kToneMargin = 0.4;
constexpr double kRatioSlack = 0.04;

} // namespace

double ratioOfTones(double toneA, double toneB)
{
    toneA = std::clamp(toneA, 0.0, 100.0);
    toneB = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(colour::yFromLstar(toneA), colour::yFromLstar(toneB));
}

double lighter(double tone, double ratio)
{
    if (tone < 0 || tone > 100)
        return -1;
    const double darkY = colour::yFromLstar(tone);
    const double lightY = ratio * (darkY + 5) - 5;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > kRatioSlack)
        return -1;
    const double result = colour::lstarFromY(lightY) + kToneMargin;
    return result < 0 || result > 100 ? -1 : result;
}

double darker(double tone, double ratio)
{
    if (tone < 0 || tone > 100)
        return -1;
    const double lightY = colour::yFromLstar(tone);
    // On tone 50 a ratio of 7 needs 23.4 / 7 - 5 = -1.7, a luminance below black; its L* is
    // negative too, so the result is -1.
    const double darkY = (lightY + 5) / ratio - 5;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > kRatioSlack)
        return -1;
    const double result = colour::lstarFromY(darkY) - kToneMargin;
    return result < 0 || result > 100 ? -1 : result;
}

double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighter(tone, ratio);
    return safe < 0 ? 100 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0 ? 0 : safe;
}

} // namespace vorn::contrast
