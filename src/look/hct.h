#pragma once

#include <QRgb>

namespace vorn {

QRgb harmonizeColor(QRgb design, QRgb source);

} // namespace vorn
