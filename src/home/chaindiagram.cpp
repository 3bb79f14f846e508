/*
 * Computes and paints the moving parts of the chain diagram: links with running dots, the success
 * comet, the rings and the station glow. Geometry functions turn a size and an animation value
 * into points, radii and opacities, and the paint functions only draw those results, so the motion
 * can be checked without a painter. Nothing here keeps state between calls. The QML painter items
 * hold the inputs, ask the matching repaint rule when one is set, and call the paint function with
 * their own size.
 */
#include "home/chaindiagram.h"
#include "look/coloralpha.h"

#include "base/locations.h"
#include "look/springsimulation.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr std::array<double, kChainLinkCount> kLinkPhaseOffsets { 0.0, 0.33, 0.66 };
// Leaves room for the round cap, which reaches half of kLinkStroke past the line's end.
constexpr double kLinkEndInset = 6;
constexpr double kLinkStroke = 4;
constexpr double kFullLink = 0.98;
constexpr double kDotGlowRadius = 7;
constexpr double kDotGlowOpacity = 0.35;
constexpr double kDotCoreRadius = 3;

constexpr double kStationPop = 0.18;
// Each station pops for about 1/7 of the run on either side of its moment.
constexpr double kStationPopSharpness = 7;
constexpr CubicCurve kStationPopCurve { 0, 0, 0.58, 1 };

constexpr double kTailLength = 90;
constexpr double kTailStroke = 8;
constexpr double kTailOpacity = 0.9;
constexpr double kRingStart = 0.85;
// Equals half of kChainStationSize, so the ring starts at the station's edge; change the two
// together.
constexpr double kRingRadius = 26;
constexpr double kRingGrowth = 22;

// Together with the widest stroke of chainBadgeRing, 3.5, this makes 19.5 and has to stay within
// kChainBadgeRingReach, or the item's bounds cut the ring.
constexpr double kBadgeRingGrowth = 16;

void strokeRing(QPainter& painter, const ChainRing& ring, const QColor& colour)
{
    // A QPen of width 0 still draws a one-pixel line, so a ring without width has to be skipped
    // here.
    if (ring.opacity <= 0 || ring.strokeWidth <= 0)
        return;
    // The comet's head leaves its core brush set; without this reset the ring would be a filled
    // disc.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(colour, ring.opacity), ring.strokeWidth));
    painter.drawEllipse(ring.centre, ring.radius, ring.radius);
}

} // namespace

bool chainStationLit(int station, bool hasEntry, bool hasExit)
{
    switch (station) {
    case 0:
        return true;
    case 1:
        return hasEntry;
    case 2:
    case 3:
        return hasExit;
    default:
        return false;
    }
}

// With only the exit chosen, link 2 lights while link 1 stays dark, so the lit part need not start
// at station 0.
bool chainLinkLit(int link, bool hasEntry, bool hasExit)
{
    switch (link) {
    case 0:
        return hasEntry;
    case 1:
        return hasEntry && hasExit;
    case 2:
        return hasExit;
    default:
        return false;
    }
}

double chainLinkPhase(int link, double flowValue)
{
    const double offset = link >= 0 && link < kChainLinkCount ? kLinkPhaseOffsets[std::size_t(link)] : 0.0;
    // Link 2 at flow 0.5 gives 1.16, which wraps to 0.16. fmod keeps the sign of its argument, so
    // a negative sum is lifted by 1 below to stay within 0 to 1.
    const double phase = std::fmod(flowValue + offset, 1.0);
    return phase < 0 ? phase + 1 : phase;
}

bool chainLinkFlowing(double progress, bool flowRunning)
{
    return flowRunning && progress > kFullLink;
}

double chainStationScale(int station, double successValue, bool successRunning)
{
    if (!successRunning)
        return 1;
    // Falls from 1 at the station's moment to 0 at 1/7 of the run away. Station 1 at 0.4 is 0.067
    // past its moment, so near is about 0.53. Dividing by 3.0 keeps the fraction that integer
    // division would drop.
    const double near = std::max(0.0, 1 - kStationPopSharpness * std::abs(successValue - station / 3.0));
    return 1 + kStationPop * kStationPopCurve.transform(near);
}

ChainLinkLine chainLinkLine(QSizeF size)
{
    const double y = size.height() / 2;
    return { QPointF(kLinkEndInset, y), QPointF(size.width() - kLinkEndInset, y) };
}

std::array<ChainFlowDot, 2> chainFlowDots(QSizeF size, double phase)
{
    const ChainLinkLine line = chainLinkLine(size);
    std::array<ChainFlowDot, 2> dots;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // At phase 0.7 the dots sit at 0.7 and 0.2. The jump from the end back to the start goes
        // unseen because the brightness is 0 at both.
        const double s = std::fmod(i * 0.5 + phase, 1.0);
        dots[i] = { line.at(s), std::sin(std::numbers::pi * s) };
    }
    return dots;
}

double chainCometHeadX(double t, double width, double inset)
{
    return inset + (width - 2 * inset) * kEaseInOutCubic.transform(t);
}

std::pair<double, double> chainCometTail(double t, double width, double inset)
{
    const double x = chainCometHeadX(t, width, inset);
    // Until the head has travelled kTailLength the tail is held at the inset, so it grows out of
    // the first station.
    return { std::max(inset, x - kTailLength), x };
}

std::array<ChainCircle, 3> chainCometHead(double t, double width, double y, double inset)
{
    const QPointF head(chainCometHeadX(t, width, inset), y);
    return { {
        { head, 16, 0.22, false },
        { head, 9, 0.55, false },
        { head, 4.5, 1, true },
    } };
}

std::optional<ChainRing> chainCometRing(double t, double width, double y, double inset)
{
    if (t <= kRingStart)
        return std::nullopt;
    // At t = 0.925 u is 0.5, giving radius 37, stroke 4 and opacity 0.25. At t = 1 the opacity
    // reaches 0 and strokeRing draws nothing.
    const double u = std::min(1.0, (t - kRingStart) / (1 - kRingStart));
    return ChainRing { QPointF(width - inset, y), kRingRadius + kRingGrowth * u, 6 * (1 - u) + 1, 0.5 * (1 - u) };
}

std::optional<ChainRing> chainBadgeRing(double v, QSizeF size, double badgeWidth)
{
    // Only a finished run hides the ring: at v = 0 it is already visible at the badge's edge with
    // opacity 0.6.
    if (v >= 1)
        return std::nullopt;
    v = std::max(0.0, v);
    return ChainRing { QPointF(size.width() / 2, size.height() / 2), badgeWidth / 2 + kBadgeRingGrowth * v,
        3 * (1 - v) + 0.5, 0.6 * (1 - v) };
}

bool chainLinkNeedsRepaint(const ChainLinkInputs& before, const ChainLinkInputs& after)
{
    // Track and glow are left out: a change of either alone is stored by the item and appears with
    // its next repaint.
    return before.progress != after.progress || before.phase != after.phase || before.flowing != after.flowing
        || before.fill != after.fill;
}

bool chainCometNeedsRepaint(const ChainCometInputs& before, const ChainCometInputs& after)
{
    return before.t != after.t || before.colour != after.colour;
}

bool chainRingNeedsRepaint(const ChainRingInputs& before, const ChainRingInputs& after)
{
    return before.progress != after.progress;
}

void paintChainLink(QPainter& painter, QSizeF size, const ChainLinkInputs& inputs)
{
    const ChainLinkLine line = chainLinkLine(size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(inputs.track, kLinkStroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(line.a, line.b);
    // A zero-length line with round caps would still leave a dot at the link's start.
    if (inputs.progress > 0) {
        painter.setPen(QPen(inputs.fill, kLinkStroke, Qt::SolidLine, Qt::RoundCap));
        // Progress above 1 is capped so that the fill never runs past the track.
        painter.drawLine(line.a, line.at(std::min(1.0, inputs.progress)));
    }
    if (!inputs.flowing)
        return;
    painter.setPen(Qt::NoPen);
    for (const ChainFlowDot& dot : chainFlowDots(size, inputs.phase)) {
        painter.setBrush(withAlpha(inputs.fill, kDotGlowOpacity * dot.brightness));
        painter.drawEllipse(dot.centre, kDotGlowRadius, kDotGlowRadius);
        painter.setBrush(withAlpha(inputs.glow, dot.brightness));
        painter.drawEllipse(dot.centre, kDotCoreRadius, kDotCoreRadius);
    }
}

void paintChainComet(QPainter& painter, QSizeF size, const ChainCometInputs& inputs)
{
    const double w = size.width();
    const double y = inputs.y;
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [from, to] = chainCometTail(inputs.t, w, inputs.inset);
    // Near the start the tail has almost no length, and its round caps would show as a blob behind
    // the head.
    if (to - from > 0.5) {
        QLinearGradient shade(QPointF(from, y), QPointF(to, y));
        shade.setColorAt(0, withAlpha(inputs.colour, 0));
        shade.setColorAt(1, withAlpha(inputs.colour, kTailOpacity));
        painter.setPen(QPen(QBrush(shade), kTailStroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(from, y), QPointF(to, y));
    }
    painter.setPen(Qt::NoPen);
    for (const ChainCircle& circle : chainCometHead(inputs.t, w, y, inputs.inset)) {
        painter.setBrush(circle.core ? inputs.core : withAlpha(inputs.colour, circle.opacity));
        painter.drawEllipse(circle.centre, circle.radius, circle.radius);
    }
    if (const auto ring = chainCometRing(inputs.t, w, y, inputs.inset))
        strokeRing(painter, *ring, inputs.colour);
}

void paintChainRing(QPainter& painter, QSizeF size, const ChainRingInputs& inputs)
{
    // Undoes the growth of the item around the badge: a width of 92 gives a badge of 52.
    const double badge = std::max(0.0, size.width() - 2 * kChainBadgeRingReach);
    if (const auto ring = chainBadgeRing(inputs.progress, size, badge)) {
        painter.setRenderHint(QPainter::Antialiasing);
        strokeRing(painter, *ring, inputs.colour);
    }
}

void paintChainStationGlow(
    QPainter& painter, QSizeF size, QSizeF box, double radius, double blur, double spread, const QColor& colour)
{
    if (colour.alpha() == 0 || size.isEmpty())
        return;
    // The blur radius as a Gaussian's sigma, as box shadows convert it.
    const double sigma = std::max(0.5, blur * 0.57735 + 0.5);
    const double hx = std::max(0.0, box.width() / 2 + spread);
    const double hy = std::max(0.0, box.height() / 2 + spread);
    // Half sides are clamped to 0 first because std::clamp needs its lower bound not above its
    // upper one. The limit keeps the corners from overlapping.
    const double r = std::clamp(radius + spread, 0.0, std::min(hx, hy));
    const int w = int(std::ceil(size.width()));
    const int h = int(std::ceil(size.height()));
    // The image starts uninitialised, so the loops below must write every pixel.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    for (int row = 0; row < h; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < w; ++col) {
            // Signed distance from the pixel's centre to the rounded box.
            const double qx = std::abs(col + 0.5 - cx) - (hx - r);
            const double qy = std::abs(row + 0.5 - cy) - (hy - r);
            const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            // Outside, only the hypot term counts; inside, only the negative min term. With half
            // sides of 26 and r = 10, a point 30 to the right of the centre has qx = 14 and d = 4.
            const double d = outside + std::min(std::max(qx, qy), 0.0) - r;
            // The shadow is half covered on the box's edge, where d is 0, and tends to 1 inside
            // and 0 outside.
            const double cover = 0.5 * std::erfc(d / (sigma * std::numbers::sqrt2));
            line[col] = qPremultiply(withAlpha(colour, cover).rgba());
        }
    }
    // Fractional sizes were rounded up to whole pixels, so the image is scaled back to the item's
    // exact size.
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
}

QVariant chainDiagramEnd(const std::optional<Location>& location, const QMap<QString, QString>& exitCountries)
{
    // A null pointer value reaches QML as null, whereas an empty QVariant would arrive as
    // undefined.
    if (!location)
        return QVariant::fromValue(nullptr);
    return QVariantMap {
        { QStringLiteral("name"), location->name() },
        { QStringLiteral("displayName"), locationDisplayName(*location) },
        { QStringLiteral("countryCode"), locationCountryCode(*location, exitCountries).value_or(QString()) },
    };
}

ChainStationGlowPainter::ChainStationGlowPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

// The glow is cut at the item's bounds, so the item has to be larger than boxSize for the blur to
// show around the box.
void ChainStationGlowPainter::paint(QPainter* painter)
{
    paintChainStationGlow(*painter, size(), QSizeF(m_boxSize, m_boxSize), m_radius, m_blur, m_spread, m_color);
}

} // namespace vorn
