#pragma once

#include <QRgb>

namespace vorn {

// The colours of one hue and chroma at every tone.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma)
        : m_hue(hue)
        , m_chroma(chroma)
    {
    }
    static TonalPalette fromArgb(QRgb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    QRgb tone(double tone) const;

private:
    double m_hue = 0;
    double m_chroma = 0;
};

} // namespace vorn
