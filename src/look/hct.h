#pragma once

#include <QRgb>

namespace vorn {

// A colour by hue and chroma (CAM16 under the standard viewing conditions) and tone (L*).
class Hct {
public:
    static Hct fromArgb(QRgb argb);
    // The sRGB colour nearest to the request: exact hue and tone, chroma as high as the
    // gamut allows up to the one asked for.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb argb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QRgb m_argb = 0;
};

// The sRGB colour of a hue, chroma and tone (see Hct::from).
QRgb solveHct(double hue, double chroma, double tone);

// Turns design's hue toward source's by half their difference, at most 15 degrees,
// keeping design's chroma and tone.
QRgb harmonizeColor(QRgb design, QRgb source);

} // namespace vorn
