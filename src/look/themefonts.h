#pragma once

#include <QString>

namespace vorn {

// Icons are filled (fill 1, weight 500) unless a control asks for the outlined instance
// (fill 0, weight 500). Qt cannot set a variable font's axes, so both are static files.
inline const QString kIconFontFamily = QStringLiteral("Material Symbols Rounded Filled");
inline const QString kOutlinedIconFontFamily = QStringLiteral("Material Symbols Rounded");

// Adds the bundled files of a family to the application's font database the
// first time the family is asked for (once per process), and gives it back.
// A family of the theme that is never shown costs nothing at start.
const QString& ensureFontFamily(const QString& family);

} // namespace vorn
