/*
 * Builds a colour scheme from one seed colour. SchemePalettes::of() turns the seed's hue into
 * palettes, spec() describes for each role its palette, starting tone and contrast demands, and
 * Resolver works out the final tone. dynamicScheme() then walks the roles and takes each tone from
 * the role's palette. A tone may depend on that of its background, which the Resolver computes
 * first by recursion and remembers, so the references between roles must stay free of cycles.
 * Paired roles are solved together so that they keep their distance.
 */
#include "look/dynamicscheme.h"

#include "look/colorutils.h"
#include "look/contrast.h"
#include "look/hct.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn {

namespace {

using R = ColorRole;

enum class Pal { primary, secondary, tertiary, neutral, neutralVariant, error };

struct Context {
    bool dark = false;
    bool mono = false;
    SchemePalettes palettes;
    double contrastLevel = 0;

    const TonalPalette& palette(Pal p) const
    {
        switch (p) {
        case Pal::primary:
            return palettes.primary;
        case Pal::secondary:
            return palettes.secondary;
        case Pal::tertiary:
            return palettes.tertiary;
        case Pal::neutral:
            return palettes.neutral;
        case Pal::neutralVariant:
            return palettes.neutralVariant;
        case Pal::error:
            break;
        }
        return palettes.error;
    }
    // The dark tone comes first: pick(6, 98) is 6 in a dark scheme and 98 in a light one.
    double pick(double darkTone, double lightTone) const { return dark ? darkTone : lightTone; }
};

// Minimum contrast ratios at the contrast levels −1, 0, 0.5 and 1.
struct Curve {
    double low, normal, medium, high;
    // Interpolates between the two neighbouring points and holds the end values beyond them: for
    // kText, level 0.25 lies halfway between 7 and 11 and gives 9.
    double at(double level) const
    {
        auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
        if (level <= -1)
            return low;
        if (level < 0)
            return lerp(low, normal, level + 1);
        if (level < 0.5)
            return lerp(normal, medium, level / 0.5);
        if (level < 1)
            return lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

// How the first role of a pair relates to the second. Nearer and farther are measured from the
// background; for lighter and darker, which role is nearer depends on the mode.
enum class Polarity { nearer, farther, lighter, darker };

// Two roles that keep at least delta between their tones.
struct TonePair {
    R a;
    R b;
    double delta;
    Polarity polarity;
    bool stayTogether;
};

using ToneFn = double (*)(const Context&);
using BackgroundFn = std::optional<R> (*)(const Context&);

// The recipe for one role. A background requires a curve as well, because the Resolver
// dereferences it unchecked; a pair requires a background and a curve on both of its members.
struct RoleSpec {
    Pal palette;
    ToneFn tone;
    bool isBackground = false;
    BackgroundFn background = nullptr;
    BackgroundFn secondBackground = nullptr;
    std::optional<Curve> curve;
    std::optional<TonePair> pair;
};

// The surface that is hardest to stand out from: 24 is the lightest of the dark surfaces and 87
// the darkest of the light ones. Light text that reaches its ratio on 24 does so on the darker
// surfaces too, so one check covers them.
std::optional<R> highestSurface(const Context& c)
{
    return c.dark ? R::surfaceBright : R::surfaceDim;
}

// Makes a plain function that names a fixed role, as a BackgroundFn pointer can't carry a captured
// value.
template <R role> std::optional<R> on(const Context&)
{
    return role;
}

constexpr Curve kText { 4.5, 7, 11, 21 };
constexpr Curve kVariantText { 3, 4.5, 7, 11 };
constexpr Curve kAccent { 3, 4.5, 7, 7 };
// Two tones have a ratio of at least 1 in any case, so up to level 0 containers may stay close to
// the surface.
constexpr Curve kContainer { 1, 1, 3, 4.5 };

// Values follow the member order of RoleSpec. Both members of a pair have to carry the same
// TonePair, because each is resolved on its own and they must agree on the outcome. For a role
// with a background the tone is only a starting point, which the Resolver shifts when the contrast
// falls short.
RoleSpec spec(R role)
{
    switch (role) {
    // Surfaces
    case R::surface:
        return { Pal::neutral, [](const Context& c) { return c.pick(6, 98); }, true };
    case R::surfaceDim:
        return { Pal::neutral, [](const Context& c) { return c.pick(6, 87); }, true };
    case R::surfaceBright:
        return { Pal::neutral, [](const Context& c) { return c.pick(24, 98); }, true };
    case R::surfaceContainerLowest:
        return { Pal::neutral, [](const Context& c) { return c.pick(4, 100); }, true };
    case R::surfaceContainerLow:
        return { Pal::neutral, [](const Context& c) { return c.pick(10, 96); }, true };
    case R::surfaceContainer:
        return { Pal::neutral, [](const Context& c) { return c.pick(12, 94); }, true };
    case R::surfaceContainerHigh:
        return { Pal::neutral, [](const Context& c) { return c.pick(17, 92); }, true };
    case R::surfaceContainerHighest:
        return { Pal::neutral, [](const Context& c) { return c.pick(22, 90); }, true };
    case R::onSurface:
        return { Pal::neutral, [](const Context& c) { return c.pick(90, 10); }, false, highestSurface, nullptr, kText };
    case R::onSurfaceVariant:
        return { Pal::neutralVariant, [](const Context& c) { return c.pick(80, 30); }, false, highestSurface, nullptr,
            kVariantText };
    case R::inverseSurface:
        return { Pal::neutral, [](const Context& c) { return c.pick(90, 20); } };
    case R::onInverseSurface:
        return { Pal::neutral, [](const Context& c) { return c.pick(20, 95); }, false, on<R::inverseSurface>, nullptr,
            kText };
    case R::outline:
        return { Pal::neutralVariant, [](const Context& c) { return c.pick(60, 50); }, false, highestSurface, nullptr,
            Curve { 1.5, 3, 4.5, 7 } };
    case R::outlineVariant:
        return { Pal::neutralVariant, [](const Context& c) { return c.pick(30, 80); }, false, highestSurface, nullptr,
            kContainer };
    case R::shadow:
    case R::scrim:
        return { Pal::neutral, [](const Context&) { return 0.0; } };
    case R::surfaceTint:
        return { Pal::primary, [](const Context& c) { return c.pick(80, 40); }, true };

    // Primary
    case R::primary:
        return { Pal::primary, [](const Context& c) { return c.mono ? c.pick(100, 0) : c.pick(80, 40); }, true,
            highestSurface, nullptr, kAccent,
            TonePair { R::primaryContainer, R::primary, 10, Polarity::nearer, false } };
    case R::onPrimary:
        return { Pal::primary, [](const Context& c) { return c.mono ? c.pick(10, 90) : c.pick(20, 100); }, false,
            on<R::primary>, nullptr, kText };
    case R::primaryContainer:
        return { Pal::primary, [](const Context& c) { return c.mono ? c.pick(85, 25) : c.pick(30, 90); }, true,
            highestSurface, nullptr, kContainer,
            TonePair { R::primaryContainer, R::primary, 10, Polarity::nearer, false } };
    case R::onPrimaryContainer:
        return { Pal::primary, [](const Context& c) { return c.mono ? c.pick(0, 100) : c.pick(90, 30); }, false,
            on<R::primaryContainer>, nullptr, kVariantText };
    case R::inversePrimary:
        return { Pal::primary, [](const Context& c) { return c.pick(40, 80); }, false, on<R::inverseSurface>, nullptr,
            kAccent };

    // Secondary
    case R::secondary:
        return { Pal::secondary, [](const Context& c) { return c.pick(80, 40); }, true, highestSurface, nullptr,
            kAccent, TonePair { R::secondaryContainer, R::secondary, 10, Polarity::nearer, false } };
    case R::onSecondary:
        return { Pal::secondary, [](const Context& c) { return c.mono ? c.pick(10, 100) : c.pick(20, 100); }, false,
            on<R::secondary>, nullptr, kText };
    case R::secondaryContainer:
        return { Pal::secondary, [](const Context& c) { return c.mono ? c.pick(30, 85) : c.pick(30, 90); }, true,
            highestSurface, nullptr, kContainer,
            TonePair { R::secondaryContainer, R::secondary, 10, Polarity::nearer, false } };
    case R::onSecondaryContainer:
        return { Pal::secondary, [](const Context& c) { return c.mono ? c.pick(90, 10) : c.pick(90, 30); }, false,
            on<R::secondaryContainer>, nullptr, kVariantText };

    // Tertiary
    case R::tertiary:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? c.pick(90, 25) : c.pick(80, 40); }, true,
            highestSurface, nullptr, kAccent,
            TonePair { R::tertiaryContainer, R::tertiary, 10, Polarity::nearer, false } };
    case R::onTertiary:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? c.pick(10, 90) : c.pick(20, 100); }, false,
            on<R::tertiary>, nullptr, kText };
    case R::tertiaryContainer:
        // The monochrome tones 60 and 49 lie just outside the awkward zone. Text still reaches the
        // 4.5 wanted at level 0: black on 60 has 6.6 and white on 49 has 4.65.
        return { Pal::tertiary, [](const Context& c) { return c.mono ? c.pick(60, 49) : c.pick(30, 90); }, true,
            highestSurface, nullptr, kContainer,
            TonePair { R::tertiaryContainer, R::tertiary, 10, Polarity::nearer, false } };
    case R::onTertiaryContainer:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? c.pick(0, 100) : c.pick(90, 30); }, false,
            on<R::tertiaryContainer>, nullptr, kVariantText };

    // Error
    case R::error:
        return { Pal::error, [](const Context& c) { return c.pick(80, 40); }, true, highestSurface, nullptr, kAccent,
            TonePair { R::errorContainer, R::error, 10, Polarity::nearer, false } };
    case R::onError:
        return { Pal::error, [](const Context& c) { return c.pick(20, 100); }, false, on<R::error>, nullptr, kText };
    case R::errorContainer:
        return { Pal::error, [](const Context& c) { return c.pick(30, 90); }, true, highestSurface, nullptr, kContainer,
            TonePair { R::errorContainer, R::error, 10, Polarity::nearer, false } };
    case R::onErrorContainer:
        return { Pal::error, [](const Context& c) { return c.mono ? c.pick(90, 10) : c.pick(90, 30); }, false,
            on<R::errorContainer>, nullptr, kVariantText };

    // Fixed roles: the same tones in light and dark.
    case R::primaryFixed:
        // Both fixed tones survive in either mode: the surface asks only for a ratio of 1 at level
        // 0, and 90 and 80, or 40 and 30 in monochrome, are exactly the required 10 apart.
        return { Pal::primary, [](const Context& c) { return c.mono ? 40.0 : 90.0; }, true, highestSurface, nullptr,
            kContainer, TonePair { R::primaryFixed, R::primaryFixedDim, 10, Polarity::lighter, true } };
    case R::primaryFixedDim:
        return { Pal::primary, [](const Context& c) { return c.mono ? 30.0 : 80.0; }, true, highestSurface, nullptr,
            kContainer, TonePair { R::primaryFixed, R::primaryFixedDim, 10, Polarity::lighter, true } };
    case R::onPrimaryFixed:
        return { Pal::primary, [](const Context& c) { return c.mono ? 100.0 : 10.0; }, false, on<R::primaryFixedDim>,
            on<R::primaryFixed>, kText };
    case R::onPrimaryFixedVariant:
        return { Pal::primary, [](const Context& c) { return c.mono ? 90.0 : 30.0; }, false, on<R::primaryFixedDim>,
            on<R::primaryFixed>, kVariantText };
    case R::secondaryFixed:
        return { Pal::secondary, [](const Context& c) { return c.mono ? 80.0 : 90.0; }, true, highestSurface, nullptr,
            kContainer, TonePair { R::secondaryFixed, R::secondaryFixedDim, 10, Polarity::lighter, true } };
    case R::secondaryFixedDim:
        return { Pal::secondary, [](const Context& c) { return c.mono ? 70.0 : 80.0; }, true, highestSurface, nullptr,
            kContainer, TonePair { R::secondaryFixed, R::secondaryFixedDim, 10, Polarity::lighter, true } };
    case R::onSecondaryFixed:
        return { Pal::secondary, [](const Context&) { return 10.0; }, false, on<R::secondaryFixedDim>,
            on<R::secondaryFixed>, kText };
    case R::onSecondaryFixedVariant:
        return { Pal::secondary, [](const Context& c) { return c.mono ? 25.0 : 30.0; }, false, on<R::secondaryFixedDim>,
            on<R::secondaryFixed>, kVariantText };
    case R::tertiaryFixed:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? 40.0 : 90.0; }, true, highestSurface, nullptr,
            kContainer, TonePair { R::tertiaryFixed, R::tertiaryFixedDim, 10, Polarity::lighter, true } };
    case R::tertiaryFixedDim:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? 30.0 : 80.0; }, true, highestSurface, nullptr,
            kContainer, TonePair { R::tertiaryFixed, R::tertiaryFixedDim, 10, Polarity::lighter, true } };
    case R::onTertiaryFixed:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? 100.0 : 10.0; }, false, on<R::tertiaryFixedDim>,
            on<R::tertiaryFixed>, kText };
    case R::onTertiaryFixedVariant:
        return { Pal::tertiary, [](const Context& c) { return c.mono ? 90.0 : 30.0; }, false, on<R::tertiaryFixedDim>,
            on<R::tertiaryFixed>, kVariantText };
    }
    return { Pal::neutral, [](const Context&) { return 0.0; } };
}

// Rounds first, so 59.4 prefers light text and 59.5 prefers dark.
bool prefersLightForeground(double tone)
{
    return std::round(tone) < 60;
}

// The tone nearest to reaching the ratio against the background, on its preferred side.
double foregroundTone(double backgroundTone, double ratio)
{
    const double lighterTone = contrast::lighterUnsafe(backgroundTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(backgroundTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, backgroundTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, backgroundTone);
    if (prefersLightForeground(backgroundTone)) {
        // When neither side reaches the ratio and they differ by less than 0.1, the light side is
        // kept rather than switching for so small a gain.
        const bool negligible
            = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// Tones 50 to 59 are avoided for backgrounds: neither black nor white text reads well on them.
bool inAwkwardZone(double tone)
{
    return tone >= 50 && tone < 60;
}

// Computes and remembers the tones for one Context. A remembered tone holds only for the values
// the context had at that moment, so the context must not change once tones are read, and it must
// outlive this object.
class Resolver {
public:
    explicit Resolver(const Context& context)
        : m_context(context)
    {
    }

    double tone(R role)
    {
        // The array never grows, so this reference stays valid while computeTone recurses and
        // fills other entries.
        std::optional<double>& memo = m_tones[static_cast<size_t>(role)];
        if (!memo)
            memo = computeTone(role);
        return *memo;
    }

private:
    double computeTone(R role);
    double pairTone(R role, const RoleSpec& s);

    const Context& m_context;
    std::array<std::optional<double>, kColorRoleNames.size()> m_tones;
};

// Solves both roles of a pair and returns the one asked for: first the contrast of each, then the
// gap, then the awkward zone. For primary in a light scheme at level 0, the container keeps 90,
// primary keeps 40 because 75 / 16.25 = 4.6 on surfaceDim exceeds 4.5, and the gap of 50 is more
// than the 10 required.
double Resolver::pairTone(R role, const RoleSpec& s)
{
    const Context& c = m_context;
    const TonePair& pair = *s.pair;
    const bool decreasing = c.contrastLevel < 0;
    const double bgTone = tone(*s.background(c));
    // In a light scheme the lighter role is the one near the light background; in a dark scheme
    // the darker one is.
    const bool aIsNearer = pair.polarity == Polarity::nearer || (pair.polarity == Polarity::lighter && !c.dark)
        || (pair.polarity == Polarity::darker && c.dark);
    const R nearer = aIsNearer ? pair.a : pair.b;
    const R farther = aIsNearer ? pair.b : pair.a;
    // The partner's spec is read directly; calling tone() for it would come back here for this
    // role and never end.
    const RoleSpec nearSpec = spec(nearer);
    const RoleSpec farSpec = spec(farther);
    // The direction away from the background: towards lighter tones in dark mode, darker ones in
    // light mode. Multiplying by it lets one comparison serve both.
    const double expansion = c.dark ? 1 : -1;
    const double nContrast = nearSpec.curve->at(c.contrastLevel);
    const double fContrast = farSpec.curve->at(c.contrastLevel);

    const double nInitial = nearSpec.tone(c);
    double nTone = contrast::ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
    const double fInitial = farSpec.tone(c);
    double fTone = contrast::ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
    // Below level 0 the tones are taken from the ratio even if the initial ones exceed it, since
    // otherwise a lower level would not reduce the contrast.
    if (decreasing) {
        nTone = foregroundTone(bgTone, nContrast);
        fTone = foregroundTone(bgTone, fContrast);
    }
    if ((fTone - nTone) * expansion < pair.delta) {
        // The farther tone gives way first. If the end of the scale cuts it short, the nearer one
        // moves back: in dark mode a near tone of 95 allows only 100 for the far one, a gap of 5,
        // and so drops to 90.
        fTone = std::clamp(nTone + pair.delta * expansion, 0.0, 100.0);
        if ((fTone - nTone) * expansion < pair.delta)
            nTone = std::clamp(fTone - pair.delta * expansion, 0.0, 100.0);
    }
    // With a delta of 10, dark mode puts the near tone on 60 and the far one at 70 or above; light
    // mode puts them on 49 and at 39 or below.
    auto moveOutOfZone = [&] {
        if (expansion > 0) {
            nTone = 60;
            fTone = std::max(fTone, nTone + pair.delta * expansion);
        } else {
            nTone = 49;
            fTone = std::min(fTone, nTone + pair.delta * expansion);
        }
    };
    if (inAwkwardZone(nTone)) {
        moveOutOfZone();
    } else if (inAwkwardZone(fTone)) {
        // Without stayTogether only the far tone jumps, and it moves away from the near one, so
        // the gap can't shrink.
        if (pair.stayTogether)
            moveOutOfZone();
        else
            fTone = expansion > 0 ? 60 : 49;
    }
    return role == nearer ? nTone : fTone;
}

// For a role outside a pair, starts from the given tone and, at level 0 or above, replaces it only
// if the contrast falls short. onSurface in a light scheme stays at 10, since 75 / 6.1 = 12.2 on
// surfaceDim is above 7.
double Resolver::computeTone(R role)
{
    const Context& c = m_context;
    const RoleSpec s = spec(role);
    if (s.pair)
        return pairTone(role, s);

    double answer = s.tone(c);
    if (!s.background)
        return answer;
    const double bgTone = tone(*s.background(c));
    const double desired = s.curve->at(c.contrastLevel);
    if (contrast::ratioOfTones(bgTone, answer) < desired)
        answer = foregroundTone(bgTone, desired);
    if (c.contrastLevel < 0)
        answer = foregroundTone(bgTone, desired);
    if (s.isBackground && inAwkwardZone(answer))
        answer = contrast::ratioOfTones(49, bgTone) >= desired ? 49 : 60;
    if (!s.secondBackground)
        return answer;

    // A foreground on two backgrounds has to reach the ratio on both.
    const double bg1 = tone(*s.background(c));
    const double bg2 = tone(*s.secondBackground(c));
    const double upper = std::max(bg1, bg2);
    const double lower = std::min(bg1, bg2);
    if (contrast::ratioOfTones(upper, answer) >= desired && contrast::ratioOfTones(lower, answer) >= desired)
        return answer;
    // A light tone has its lowest contrast on the lighter background and a dark one on the darker,
    // so each option is solved against its worst case.
    const double lightOption = contrast::lighter(upper, desired);
    const double darkOption = contrast::darker(lower, desired);
    const int available = (lightOption != -1) + (darkOption != -1);
    // Monochrome onPrimaryFixed, on 30 and 40, ends here: no lighter tone reaches 7 on 40, so it
    // gets 100, with a ratio of 6.5.
    if (prefersLightForeground(bg1) || prefersLightForeground(bg2))
        return lightOption < 0 ? 100 : lightOption;
    if (available == 1)
        return lightOption != -1 ? lightOption : darkOption;
    // With both or neither option open, the dark side wins.
    return darkOption < 0 ? 0 : darkOption;
}

} // namespace

// Only the hue of the seed counts; its chroma and tone are replaced, so the seed colour itself
// need not appear in the scheme.
SchemePalettes SchemePalettes::of(QRgb seed, SchemeVariant variant)
{
    const double hue = Hct::fromArgb(seed).hue();
    SchemePalettes p;
    if (variant == SchemeVariant::monochrome) {
        p.primary = p.secondary = p.tertiary = p.neutral = p.neutralVariant = TonalPalette(hue, 0);
    } else {
        p.primary = TonalPalette(hue, 36);
        p.secondary = TonalPalette(hue, 16);
        p.tertiary = TonalPalette(colour::sanitizeDegrees(hue + 60), 24);
        p.neutral = TonalPalette(hue, 6);
        p.neutralVariant = TonalPalette(hue, 8);
    }
    // Independent of the seed and the variant, so errors keep their colour in monochrome too.
    p.error = TonalPalette(25, 84);
    return p;
}

ColorScheme dynamicScheme(QRgb seed, Brightness brightness, SchemeVariant variant)
{
    // contrastLevel stays at its default 0, so each curve is read at its normal value.
    Context context;
    context.dark = brightness == Brightness::dark;
    context.mono = variant == SchemeVariant::monochrome;
    context.palettes = SchemePalettes::of(seed, variant);
    Resolver resolver(context);
    ColorScheme scheme;
    scheme.brightness = brightness;
    for (size_t i = 0; i < scheme.colors.size(); ++i) {
        const R role = static_cast<R>(i);
        scheme.colors[i] = context.palette(spec(role).palette).tone(resolver.tone(role));
    }
    return scheme;
}

} // namespace vorn
