#pragma once

#include "look/colorscheme.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

class SettingsStore;

using SchemeBuilder = std::optional<ColorScheme> (*)(Brightness);

// One entry of the palette grid; all instances are the constants of palettePresets().
struct PalettePreset {
    QString id;
    QString displayName;
    QRgb seed = 0;
    bool monochrome = false;
    SchemeBuilder schemeBuilder = nullptr;
    bool festive = false;

    ColorScheme schemeFor(Brightness brightness) const;
};

inline constexpr QRgb kDefaultCustomSeed = 0xFF7B2CBF;
inline const QString kCustomPaletteId = QStringLiteral("custom");

// In display order; the first entry is the default and the fallback.
const QList<PalettePreset>& palettePresets();
const PalettePreset& palettePresetById(const QString& id);
ColorScheme paletteScheme(const QString& paletteId, Brightness brightness, std::optional<qint64> customSeed);
ColorScheme schemeFromSeed(QRgb seed, Brightness brightness, bool monochrome = false);

// Moves a base colour's hue toward the seed's and scales its saturation with the seed's
// (to grey for a monochrome palette); near-grey colours pass unchanged.
QRgb retintColor(QRgb color, QRgb seed, bool monochrome);

std::optional<ColorScheme> baseColorScheme(Brightness brightness);
std::optional<ColorScheme> teskDesignScheme(Brightness brightness);
std::optional<ColorScheme> newYearScheme(Brightness brightness);
std::optional<ColorScheme> blackWhiteScheme(Brightness brightness);

bool isGreyscalePalette(const SettingsStore& settings);

} // namespace vorn
