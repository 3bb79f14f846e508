#include "look/hct.h"

namespace vorn {

QRgb harmonizeColor(QRgb design, QRgb)
{
    return design;
}

} // namespace vorn
