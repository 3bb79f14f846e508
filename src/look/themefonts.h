#pragma once

#include <QString>

namespace vorn {

inline const QString kIconFontFamily = QStringLiteral("Material Symbols Rounded");

// Adds the bundled font files to the application's font database (once per process).
void registerThemeFonts();

} // namespace vorn
