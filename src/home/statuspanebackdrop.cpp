/*
 * Turns a few levels and a 60-second clock into a pane backdrop of gradient, glow, drifting shapes
 * and two waves. Plain functions compute places and outlines, and both ways of drawing share them:
 * paintPaneBackdrop paints everything in one pass, while StatusPaneBackdropPainter gives the same
 * pieces to its base class as a base picture, sprites and an overlay. The item's setters store the
 * value, emit the property's signal and then report which layer is out of date, so a clock tick
 * does not report the base picture. The circular shadow and the busy arc are separate painted
 * items that share none of this state.
 */
#include "home/statuspanebackdrop.h"
#include "look/coloralpha.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGVertexColorMaterial>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kClockSeconds = 60;
// The shape with the most bumps has 9, so 96 steps still give each bump more than ten points.
constexpr int kLobeSteps = 96;
// The fastest ripple is the back band's second term, 1.6 × 2.3 = 3.68 waves across the pane, which
// leaves about 21 steps to a wave.
constexpr int kWaveSteps = 80;

// A floating shape: x and y are shares of the pane's size, radius is a length in item units. The
// bump count has to be whole, or the outline would not meet itself after a full turn.
struct Lobe {
    double x;
    double y;
    double radius;
    int lobes;
};

// The table needs kPaneLobeCount entries: more would not compile, and fewer would leave zeroed
// shapes of radius 0 at the pane's corner.
constexpr std::array<Lobe, kPaneLobeCount> kLobes { {
    { 0.14, 0.2, 46, 8 },
    { 0.82, 0.16, 34, 6 },
    { 0.9, 0.52, 54, 9 },
    { 0.1, 0.62, 30, 7 },
    { 0.56, 0.12, 22, 6 },
    { 0.68, 0.7, 26, 8 },
} };

struct Band {
    // The band's opacity is opacityBase + opacityPerLevel × level, so the front band goes from
    // 0.22 at level 0 to 0.32 at level 1.
    double opacityBase;
    double opacityPerLevel;
    double amplitudeShare;
    // Radians per second of the band's phase p.
    double phaseSpeed;
    // Waves of the first sine term across the pane's width; it need not be whole, as the band does
    // not repeat sideways.
    double frequency;
    // Share of the pane's height by which the band sits higher: 0.035 of 800 is 28.
    double baseLift;
};

// The back band's phase turns −2 times in the minute: with it the second
// term's 1.5 × p ends on a whole turn too (−π/10 per second, as first drawn,
// ended at −9π and jumped once a minute).
constexpr std::array<Band, 2> kBands { {
    { 0.14, 0.06, 0.8, -kPi / 15, 1.6, 0.035 },
    { 0.22, 0.1, 1.0, 2 * kPi / 15, 1.1, 0.0 },
} };

// Blends each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b.
// QColor::fromRgbF wants channels within 0 to 1, so t should stay in that range.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
}

} // namespace

// The radius follows the shorter side, so the glow keeps its proportion in tall and wide panes.
// For 400 × 800 at level 1 and busy 0 the centre is (200, 320), the radius 400 × 0.65 = 260 and
// the opacity 0.26. The clock is not read here, which lets the glow belong to the base picture.
PaneGlow paneGlow(QSizeF size, const PaneBackdropLevels& l)
{
    return { QPointF(size.width() / 2, 0.4 * size.height()),
        std::min(size.width(), size.height()) * (0.55 + 0.1 * l.level), 0.16 * l.level + 0.1 + 0.06 * l.busy };
}

QPolygonF paneLobeOutline(int i)
{
    // An index out of range is clamped to the nearest shape instead of reading past the table.
    const Lobe& lobe = kLobes[size_t(std::clamp(i, 0, kPaneLobeCount - 1))];
    QPolygonF outline;
    outline.reserve(kLobeSteps + 1);
    // The last step, at 2π, lands on the first point again, so the outline holds 97 points and is
    // closed.
    for (int j = 0; j <= kLobeSteps; ++j) {
        const double theta = 2 * kPi * j / kLobeSteps;
        // The distance swings 10% either way: a radius of 46 runs from 41.4 to 50.6.
        // paneLobeReach's factor 1.1 is this maximum and has to change with it.
        const double d = lobe.radius * (1 + 0.1 * std::cos(theta * lobe.lobes));
        outline << QPointF(d * std::cos(theta), d * std::sin(theta));
    }
    return outline;
}

double paneLobeReach(int i)
{
    return kLobes[size_t(std::clamp(i, 0, kPaneLobeCount - 1))].radius * 1.1;
}

// The outline turned by φ reads at angle θ the fixed outline's distance at
// θ + φ: the fixed outline turned back by φ.
SpritePlace paneLobePlace(int i, QSizeF size, const PaneBackdropLevels& l)
{
    const Lobe& lobe = kLobes[size_t(std::clamp(i, 0, kPaneLobeCount - 1))];
    // One turn per clock minute. The terms below use whole multiples of it, so each shape is back
    // where it began when t goes from 60 to 0.
    const double turn = 2 * kPi * l.t / kClockSeconds;
    const double s = std::sin(1.7 * i + turn);
    const double k = std::cos(0.9 * i + 2 * turn);
    // Odd shapes turn against the even ones, and adding i gives each its own starting angle.
    const double phi = (i % 2 ? -turn : turn) + i;
    // For shape 0 at t = 15, turn is π/2, s is 1 and k is −1: the centre is 18 right of and 14
    // above its resting point, the rotation −π/2 and the scale 0.94. Scale and vertical drift
    // share k, so a shape is largest at its lowest point.
    return { QPointF(size.width() * lobe.x + 18 * s, size.height() * lobe.y + 14 * k), -phi, 1 + 0.06 * k,
        paneLobeOpacity(l) };
}

QPolygonF paneLobe(int i, QSizeF size, const PaneBackdropLevels& l)
{
    const SpritePlace place = paneLobePlace(i, size, l);
    // QTransform applies the last call to a point first: the outline is scaled and turned around
    // the origin and only then moved. With translate called last, the offset itself would be
    // turned and scaled.
    QTransform transform;
    transform.translate(place.centre.x(), place.centre.y());
    transform.rotateRadians(place.rotation);
    transform.scale(place.scale, place.scale);
    return transform.map(paneLobeOutline(i));
}

double paneLobeOpacity(const PaneBackdropLevels& l)
{
    return 0.06 * l.level + 0.07;
}

PaneWaveBand paneWaveBand(int index, QSizeF size, const PaneBackdropLevels& l)
{
    const Band& band = kBands[size_t(std::clamp(index, 0, 1))];
    const double w = size.width();
    const double h = size.height();
    // For the front band this is 7 at rest and 21 with busy and level both at 1; the back band
    // gets 0.8 of it.
    const double amplitude = band.amplitudeShare * (11 * l.busy + 7 + 3 * l.level);
    const double p = band.phaseSpeed * l.t;
    // y grows downwards, so a larger glow raises the resting line. With glow 0.13 and a height of
    // 800 the front band rests at 696 and the back band at 668.
    const double base = (1 - l.glow - band.baseLift) * h;
    PaneWaveBand out;
    out.outline.reserve(kWaveSteps + 3);
    out.outline << QPointF(0, h);
    for (int j = 0; j <= kWaveSteps; ++j) {
        const double x = j * w / kWaveSteps;
        // The test keeps an empty pane from dividing 0 by 0.
        const double theta = w > 0 ? 2 * kPi * band.frequency * x / w : 0;
        // The weights 0.62 and 0.38 add up to 1, so the wave stays within one amplitude of base.
        // That makes out.top below a bound no crest rises above, which the gradients and the
        // software picture's height rely on.
        out.outline << QPointF(x, base + amplitude * (0.62 * std::sin(theta + p) + 0.38 * std::sin(2.3 * theta - 1.5 * p)));
    }
    out.outline << QPointF(w, h);
    out.top = base - amplitude;
    out.opacity = band.opacityPerLevel * l.level + band.opacityBase;
    return out;
}

QColor paneBackdropTop(const PaneBackdropColours& colours, double level)
{
    return mix(colours.surfaceContainerLow, colours.primaryContainer, 0.18 * level + 0.1);
}

// Leaves the painter with antialiasing on and no pen, which paintPaneBackdrop counts on when it
// draws the shapes next.
void paintPaneBase(QPainter& painter, QSizeF size, const PaneBackdropLevels& l, const PaneBackdropColours& colours)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QLinearGradient fill(QPointF(w / 2, 0), QPointF(w / 2, h));
    fill.setColorAt(0, paneBackdropTop(colours, l.level));
    fill.setColorAt(1, colours.surfaceContainer);
    painter.fillRect(QRectF(QPointF(0, 0), size), fill);

    const PaneGlow glow = paneGlow(size, l);
    QRadialGradient radial(glow.centre, glow.radius);
    radial.setColorAt(0, withAlpha(colours.primary, glow.opacity));
    radial.setColorAt(1, withAlpha(colours.primary, 0));
    painter.setBrush(radial);
    // The circle ends exactly where the gradient reaches zero, so the glow has no visible rim.
    painter.drawEllipse(glow.centre, glow.radius, glow.radius);
}

void paintPaneWaves(QPainter& painter, QSizeF size, const PaneBackdropLevels& l, const QColor& primary)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int b = 0; b < 2; ++b) {
        const PaneWaveBand band = paneWaveBand(b, size, l);
        QLinearGradient shade(QPointF(0, band.top), QPointF(0, size.height()));
        shade.setColorAt(0, withAlpha(primary, band.opacity));
        // waveColourAt computes this same fade for the vertices; change 0.35 here and its 0.65
        // together, or the two renderings will differ.
        shade.setColorAt(1, withAlpha(primary, band.opacity * 0.35));
        painter.setBrush(shade);
        painter.drawPolygon(band.outline);
    }
}

void paintPaneBackdrop(QPainter& painter, QSizeF size, const PaneBackdropLevels& l, const PaneBackdropColours& colours)
{
    if (size.isEmpty())
        return;
    paintPaneBase(painter, size, l, colours);
    painter.setBrush(withAlpha(colours.primary, paneLobeOpacity(l)));
    for (int i = 0; i < kPaneLobeCount; ++i)
        painter.drawPolygon(paneLobe(i, size, l));
    paintPaneWaves(painter, size, l, colours.primary);
}

namespace {

// The band's colour at height y: its gradient runs from the full opacity at
// the band's top to 0.35 of it at the bottom.
QColor waveColourAt(const PaneWaveBand& band, double y, double h, const QColor& primary)
{
    // The lower limit avoids a division by zero when the band's top lies at or below the pane's
    // bottom.
    const double span = std::max(h - band.top, 1e-6);
    const double share = std::clamp((y - band.top) / span, 0.0, 1.0);
    return withAlpha(primary, band.opacity * (1 - 0.65 * share));
}

// The bottom edge of a pane with rounded corners of radius r at x.
double bottomEdge(double x, double w, double h, double r)
{
    const double fromEdge = std::min(x, w - x);
    if (r <= 0 || fromEdge >= r)
        return h;
    const double dx = r - std::max(fromEdge, 0.0);
    return h - r + std::sqrt(std::max(r * r - dx * dx, 0.0));
}

} // namespace

// Reuses the outline of paneWaveBand: its 81 wave points become 81 crest and bottom pairs, 162
// vertices in the order a triangle strip needs.
QList<PaneWaveVertex> paneWaveStrip(
    int index, QSizeF size, const PaneBackdropLevels& l, const QColor& primary, double cornerRadius)
{
    const PaneWaveBand band = paneWaveBand(index, size, l);
    const double w = size.width();
    const double h = size.height();
    QList<PaneWaveVertex> strip;
    strip.reserve(2 * (band.outline.size() - 2));
    // The outline's first and last points are the bottom corners.
    for (qsizetype j = 1; j + 1 < band.outline.size(); ++j) {
        const QPointF crest = band.outline[j];
        const double bottom = bottomEdge(crest.x(), w, h, cornerRadius);
        // Near a rounded corner the bottom edge can lie above the crest. The column then shrinks
        // to zero height instead of turning over and drawing outside the corner.
        const double top = std::min(crest.y(), bottom);
        strip << PaneWaveVertex { float(crest.x()), float(top), waveColourAt(band, top, h, primary) }
              << PaneWaveVertex { float(crest.x()), float(bottom), waveColourAt(band, bottom, h, primary) };
    }
    return strip;
}

// Pairs a clear vertex one unit above each crest point with one in the band's own colour there, so
// the fringe joins the strip below without a step.
QList<PaneWaveVertex> paneWaveFringe(int index, QSizeF size, const PaneBackdropLevels& l, const QColor& primary)
{
    const PaneWaveBand band = paneWaveBand(index, size, l);
    QList<PaneWaveVertex> strip;
    strip.reserve(2 * (band.outline.size() - 2));
    for (qsizetype j = 1; j + 1 < band.outline.size(); ++j) {
        const QPointF crest = band.outline[j];
        strip << PaneWaveVertex { float(crest.x()), float(crest.y() - 1), withAlpha(primary, 0) }
              << PaneWaveVertex { float(crest.x()), float(crest.y()),
                     waveColourAt(band, crest.y(), size.height(), primary) };
    }
    return strip;
}

// For radius 40, blur 20 and spread 0, inner is 30 and outer 50. The four stops between them sit
// at 0.68, 0.76, 0.84 and 0.92 of outer, with values 0.64, 0.36, 0.16 and 0.04.
void paintCircleShadow(QPainter& painter, QSizeF size, double radius, double blur, double spread, const QColor& colour)
{
    const double outer = radius + spread + blur / 2;
    if (outer <= 0 || colour.alpha() == 0)
        return;
    const double inner = std::max(0.0, radius + spread - blur / 2);
    const QPointF centre(size.width() / 2, size.height() / 2);
    QRadialGradient shade(centre, outer);
    shade.setColorAt(0, colour);
    shade.setColorAt(inner / outer, colour);
    // A smooth fall-off instead of a straight ramp, closer to a blur.
    for (int i = 1; i <= 4; ++i) {
        const double f = i / 5.0;
        shade.setColorAt((inner + (outer - inner) * f) / outer, withAlpha(colour, std::pow(1 - f, 2)));
    }
    shade.setColorAt(1, withAlpha(colour, 0));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(centre, outer, outer);
}

void paintBusyArc(QPainter& painter, QSizeF size, const QColor& colour)
{
    constexpr double kStroke = 4;
    // More than half the stroke, so the pen's outer half stays inside the item with one unit to
    // spare.
    constexpr double kInset = 3;
    constexpr double kSweep = 4.4; // radians
    const double side = std::min(size.width(), size.height());
    if (side <= 2 * kInset)
        return;
    const QRectF square((size.width() - side) / 2 + kInset, (size.height() - side) / 2 + kInset, side - 2 * kInset,
        side - 2 * kInset);
    // The sweep runs clockwise from angle 0 (3 o'clock, y down); Qt's conical
    // gradient turns counter-clockwise, so its stops are mirrored.
    // The first stop keeps the start cap, which reaches just before angle 0,
    // as clear as the arc's start.
    QConicalGradient sweep(square.center(), 0);
    // The arc starts at position 1 and runs down through the stops. Its 4.4 rad are about 0.70 of
    // a turn, so it ends near position 0.30, where the ramp from 0.25 to 1 is about 93% of the way
    // to the full colour.
    sweep.setColorAt(0, withAlpha(colour, 0));
    sweep.setColorAt(0.03, colour);
    sweep.setColorAt(0.25, colour);
    sweep.setColorAt(1, withAlpha(colour, 0));
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(sweep), kStroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawArc counts sixteenths of a degree counter-clockwise.
    painter.drawArc(square, 0, -int(std::lround(kSweep * 180 / kPi * 16)));
}

StatusPaneBackdropPainter::StatusPaneBackdropPainter(QQuickItem* parent)
    : DriftingBackdrop(parent)
{
}

PaneBackdropColours StatusPaneBackdropPainter::colours() const
{
    return { m_surfaceContainerLow, m_surfaceContainer, m_primaryContainer, m_primary };
}

void StatusPaneBackdropPainter::paintBase(QPainter& painter, QSizeF size) const
{
    // Gradient and glow would otherwise fill the square corners too.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), size), m_radius, m_radius);
        painter.setClipPath(clip);
    }
    paintPaneBase(painter, size, m_levels, colours());
}

QSizeF StatusPaneBackdropPainter::spriteSize(int index) const
{
    const double side = 2 * paneLobeReach(index);
    return { side, side };
}

// Painted in the full primary colour, since the opacity comes with the SpritePlace; a new level
// therefore needs no new sprite. The outline lies around the painter's origin, so it fills the box
// from spriteSize only if the origin is at the box's middle.
void StatusPaneBackdropPainter::paintSprite(int index, QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_primary);
    painter.drawPolygon(paneLobeOutline(index));
}

SpritePlace StatusPaneBackdropPainter::spritePlace(int index, QSizeF size) const
{
    return paneLobePlace(index, size, m_levels);
}

namespace {

void fillStrip(QSGGeometryNode* node, const QList<PaneWaveVertex>& strip)
{
    QSGGeometry* geometry = node->geometry();
    // The vertex count is the same on each update, so this allocates on the first one only. The
    // data pointer has to be fetched afterwards, because allocating replaces the buffer.
    if (geometry->vertexCount() != strip.size())
        geometry->allocate(int(strip.size()));
    QSGGeometry::ColoredPoint2D* vertices = geometry->vertexDataAsColoredPoint2D();
    for (qsizetype i = 0; i < strip.size(); ++i) {
        const PaneWaveVertex& v = strip[i];
        // QSGVertexColorMaterial blends premultiplied colours, while PaneWaveVertex carries plain
        // ones.
        const QRgb rgb = qPremultiply(v.colour.rgba());
        vertices[i].set(v.x, v.y, uchar(qRed(rgb)), uchar(qGreen(rgb)), uchar(qBlue(rgb)), uchar(qAlpha(rgb)));
    }
    node->markDirty(QSGNode::DirtyGeometry);
}

} // namespace

// Runs one of two ways, depending on the renderer. Both build their child nodes on the first call
// and refill them later, and the casts of firstChild rely on the overlay holding nothing but those
// children.
void StatusPaneBackdropPainter::updateOverlay(QSGNode* overlay, QSizeF size)
{
    QQuickWindow* view = window();
    const bool software = view && view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (software) {
        // The software renderer draws no custom geometry: the waves are
        // painted into a picture of the strip they cover.
        auto* image = static_cast<QSGImageNode*>(overlay->firstChild());
        if (!image) {
            image = view->createImageNode();
            // Each update sets a new texture; owning it lets the node free the one before.
            image->setOwnsTexture(true);
            overlay->appendChildNode(image);
        }
        // The higher of the two bounds, rounded down to a whole unit, so that no crest is cut off.
        // For a height of 800 at the default levels that is 662, and the picture is only 138 high.
        const double top = std::floor(
            std::max(0.0, std::min(paneWaveBand(0, size, m_levels).top, paneWaveBand(1, size, m_levels).top)));
        const QSizeF strip(size.width(), std::max(1.0, size.height() - top));
        const qreal ratio = view->effectiveDevicePixelRatio();
        QImage picture((strip * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.translate(0, -top);
            if (m_radius > 0) {
                QPainterPath clip;
                clip.addRoundedRect(QRectF(QPointF(0, 0), size), m_radius, m_radius);
                painter.setClipPath(clip);
            }
            paintPaneWaves(painter, size, m_levels, m_primary);
        }
        image->setTexture(view->createTextureFromImage(picture));
        image->setRect(QRectF(QPointF(0, top), strip));
        image->markDirty(QSGNode::DirtyMaterial | QSGNode::DirtyGeometry);
        return;
    }
    // Children draw in the order they are added, and the loop below walks them in that same order.
    // The geometry starts empty, as fillStrip gives it its size.
    if (!overlay->firstChild()) {
        // Back band, its fringe, front band, its fringe.
        for (int i = 0; i < 4; ++i) {
            auto* node = new QSGGeometryNode;
            auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
            geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
            node->setGeometry(geometry);
            node->setFlag(QSGNode::OwnsGeometry);
            node->setMaterial(new QSGVertexColorMaterial);
            node->setFlag(QSGNode::OwnsMaterial);
            overlay->appendChildNode(node);
        }
    }
    auto* node = static_cast<QSGGeometryNode*>(overlay->firstChild());
    for (int band = 0; band < 2; ++band) {
        fillStrip(node, paneWaveStrip(band, size, m_levels, m_primary, m_radius));
        node = static_cast<QSGGeometryNode*>(node->nextSibling());
        fillStrip(node, paneWaveFringe(band, size, m_levels, m_primary));
        node = static_cast<QSGGeometryNode*>(node->nextSibling());
    }
}

// Only the shapes and waves depend on t, so this reports moved places and not a changed base.
void StatusPaneBackdropPainter::setT(double value)
{
    if (m_levels.t == value)
        return;
    m_levels.t = value;
    Q_EMIT levelsChanged();
    placesChanged();
}

void StatusPaneBackdropPainter::setField(double PaneBackdropLevels::*field, double value)
{
    if (m_levels.*field == value)
        return;
    m_levels.*field = value;
    Q_EMIT levelsChanged();
    baseChanged();
}

void StatusPaneBackdropPainter::setColour(QColor& field, const QColor& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT coloursChanged();
    baseChanged();
}

void StatusPaneBackdropPainter::setPrimary(const QColor& value)
{
    // setColour does not tell whether anything changed, so the test is made here as well;
    // otherwise setting the same colour again would have the sprites repainted.
    if (m_primary == value)
        return;
    setColour(m_primary, value);
    spritesChanged();
}

void StatusPaneBackdropPainter::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    Q_EMIT coloursChanged();
    baseChanged();
}

CircleShadowPainter::CircleShadowPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    // The properties are bound straight to members, whose generated setters emit the signal but
    // schedule no repaint.
    connect(this, &CircleShadowPainter::shadowChanged, this, [this] { update(); });
}

void CircleShadowPainter::paint(QPainter* painter)
{
    paintCircleShadow(*painter, size(), m_circleRadius, m_blur, m_spread, m_color);
}

BusyArcPainter::BusyArcPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

void BusyArcPainter::paint(QPainter* painter)
{
    paintBusyArc(*painter, size(), m_color);
}

void BusyArcPainter::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

} // namespace vorn
