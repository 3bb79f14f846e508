/*
 * Defines the colour roles of a scheme once, in the VORN_COLOR_ROLES list, and derives the enum
 * and the name table from it. Since both follow the same order, one index serves for the enum
 * value, the name and the stored colour. colorRoleByName() goes from a name to the role, and
 * ColorScheme's operator[] goes from the role to its ARGB value. Reordering the list moves
 * everything in step, but it changes the numeric values of the roles.
 */
#pragma once

#include <QRgb>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vorn {

// The mode a scheme is made for; it is stored beside the colours because they alone don't tell it.
enum class Brightness { light, dark };

// Every colour role of a Material 3 scheme, in one fixed order.
#define VORN_COLOR_ROLES(X)                                                                                            \
    X(primary)                                                                                                         \
    X(onPrimary)                                                                                                       \
    X(primaryContainer)                                                                                                \
    X(onPrimaryContainer)                                                                                              \
    X(primaryFixed)                                                                                                    \
    X(primaryFixedDim)                                                                                                 \
    X(onPrimaryFixed)                                                                                                  \
    X(onPrimaryFixedVariant)                                                                                           \
    X(secondary)                                                                                                       \
    X(onSecondary)                                                                                                     \
    X(secondaryContainer)                                                                                              \
    X(onSecondaryContainer)                                                                                            \
    X(secondaryFixed)                                                                                                  \
    X(secondaryFixedDim)                                                                                               \
    X(onSecondaryFixed)                                                                                                \
    X(onSecondaryFixedVariant)                                                                                         \
    X(tertiary)                                                                                                        \
    X(onTertiary)                                                                                                      \
    X(tertiaryContainer)                                                                                               \
    X(onTertiaryContainer)                                                                                             \
    X(tertiaryFixed)                                                                                                   \
    X(tertiaryFixedDim)                                                                                                \
    X(onTertiaryFixed)                                                                                                 \
    X(onTertiaryFixedVariant)                                                                                          \
    X(error)                                                                                                           \
    X(onError)                                                                                                         \
    X(errorContainer)                                                                                                  \
    X(onErrorContainer)                                                                                                \
    X(surface)                                                                                                         \
    X(onSurface)                                                                                                       \
    X(surfaceDim)                                                                                                      \
    X(surfaceBright)                                                                                                   \
    X(surfaceContainerLowest)                                                                                          \
    X(surfaceContainerLow)                                                                                             \
    X(surfaceContainer)                                                                                                \
    X(surfaceContainerHigh)                                                                                            \
    X(surfaceContainerHighest)                                                                                         \
    X(onSurfaceVariant)                                                                                                \
    X(outline)                                                                                                         \
    X(outlineVariant)                                                                                                  \
    X(shadow)                                                                                                          \
    X(scrim)                                                                                                           \
    X(inverseSurface)                                                                                                  \
    X(onInverseSurface)                                                                                                \
    X(inversePrimary)                                                                                                  \
    X(surfaceTint)

// Values run from 0 in list order: primary is 0, onPrimary is 1, surface is 28 and surfaceTint,
// the last, is 45. Code that walks the roles casts an index to this type, so the values must stay
// without gaps.
enum class ColorRole {
#define VORN_ROLE_ENUM(name) name,
    VORN_COLOR_ROLES(VORN_ROLE_ENUM)
#undef VORN_ROLE_ENUM
};

// Holds each role's identifier as text, at the index of its enum value. The size has to be changed
// by hand along with the list: with more than 46 names the initializer no longer compiles, while
// with fewer the remaining entries are empty views and ColorScheme keeps slots that no role uses.
inline constexpr std::array<std::string_view, 46> kColorRoleNames = {
#define VORN_ROLE_NAME(name) #name,
    VORN_COLOR_ROLES(VORN_ROLE_NAME)
#undef VORN_ROLE_NAME
};

// Matches the whole name, case included: "onPrimary" gives ColorRole::onPrimary, while "OnPrimary"
// gives nullopt. Callers have to handle nullopt, the result for text that names no role.
std::optional<ColorRole> colorRoleByName(std::string_view name);

// A full set of colour roles as ARGB values.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    // Zero-filled until assigned, and an ARGB value of 0 is fully transparent, so a role left
    // unset doesn't show as opaque black.
    std::array<QRgb, kColorRoleNames.size()> colors {};

    // The role is used as an index without a range check, so it must be one of the enumerators.
    // The cast is needed because a scoped enum doesn't convert to an integer by itself.
    QRgb operator[](ColorRole role) const { return colors[static_cast<size_t>(role)]; }
    // Gives write access to the stored colour; the reference is valid only as long as the scheme
    // exists.
    QRgb& operator[](ColorRole role) { return colors[static_cast<size_t>(role)]; }
    // Compares the brightness as well, so a light and a dark scheme with equal colours still
    // differ.
    bool operator==(const ColorScheme&) const = default;
};

} // namespace vorn
