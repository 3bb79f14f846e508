/*
 * Reduces a colour to its hue and chroma, then solves for a colour at each requested tone.
 */
#include "look/tonalpalette.h"

#include "look/hct.h"

namespace vorn {

TonalPalette TonalPalette::fromArgb(QRgb argb)
{
    const Hct hct = Hct::fromArgb(argb);
    return TonalPalette(hct.hue(), hct.chroma());
}

QRgb TonalPalette::tone(double tone) const
{
    return solveHct(m_hue, m_chroma, tone);
}

} // namespace vorn
