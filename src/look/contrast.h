#pragma once

// Contrast ratios between tones (L*), as WCAG defines them on relative luminance.
namespace vorn::contrast {

double ratioOfTones(double toneA, double toneB);
// The tone lighter (darker) than the given one that reaches the ratio, or -1 when none does.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// As above, but 100 (0) when no tone reaches the ratio.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

} // namespace vorn::contrast
