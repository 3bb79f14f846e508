/*
 * Paints a themed surface with an optional radial glow and four shapes that sway and turn around
 * fixed spots. Free functions work out a shape's place, its colour and the glow's opacity from
 * plain values, and the painter feeds them its properties. A change of level or colour makes both
 * the base picture and the sprites stale, while a change of the clock only asks for new places.
 * Anything that depends on the clock therefore belongs in spritePlace, not in paintBase or
 * paintSprite.
 */
#include "home/homebackdrop.h"

#include "look/shapecatalogue.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr double kPi = std::numbers::pi;

// x and y are fractions of the area; size is half the drawn side, so 54 is drawn 108 wide.
struct BackdropShape {
    double x;
    double y;
    double size;
    shapes::Shape shape;
};

constexpr std::array<BackdropShape, kHomeBackdropShapes> kShapes { {
    { 0.06, 0.10, 54, shapes::Shape::cookie9Sided },
    { 0.96, 0.22, 44, shapes::Shape::clover4Leaf },
    { 0.03, 0.60, 40, shapes::Shape::pill },
    { 0.97, 0.72, 48, shapes::Shape::sunny },
} };

QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
}

} // namespace

BackdropShapePlace homeBackdropShape(int index, QSizeF area, double t)
{
    // An index out of range gets the nearest shape instead of reading past the array.
    const int i = std::clamp(index, 0, kHomeBackdropShapes - 1);
    const BackdropShape& shape = kShapes[size_t(i)];
    // One full turn per 60 units of t: 15 gives a quarter turn. The sway and the rotation use
    // whole multiples of it, so t = 60 looks the same as t = 0 and the clock can wrap without a
    // jump.
    const double minute = 2 * kPi * t / 60;
    return { QPointF(area.width() * shape.x + 14 * std::sin(1.7 * i + minute),
                 area.height() * shape.y + 12 * std::cos(0.9 * i + 2 * minute)),
        (i % 2 ? -minute : minute) + i, 2 * shape.size };
}

double homeBackdropGlowOpacity(double busy, double protectedLevel)
{
    return 0.1 * protectedLevel + 0.05 * busy;
}

QColor homeBackdropShapeColour(const QColor& surfaceContainerHighest, const QColor& primaryContainer, double protectedLevel)
{
    QColor colour = mix(surfaceContainerHighest, primaryContainer, 0.25 * protectedLevel);
    // Replaces the mixed alpha, so the alpha of the two theme colours has no effect.
    colour.setAlphaF(0.55f);
    return colour;
}

HomeBackdropPainter::HomeBackdropPainter(QQuickItem* parent)
    : DriftingBackdrop(parent)
{
    // Levels and colours change the picture and the shapes' colour; the
    // clock only moves the shapes.
    connect(this, &HomeBackdropPainter::changed, this, [this] {
        baseChanged();
        spritesChanged();
    });
}

void HomeBackdropPainter::setT(double t)
{
    if (m_t == t)
        return;
    m_t = t;
    Q_EMIT tChanged();
    placesChanged();
}

void HomeBackdropPainter::paintBase(QPainter& painter, QSizeF area) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), area), m_surface);
    if (m_protected > 0 || m_busy > 0) {
        const QPointF centre(area.width() / 2, 0.34 * area.height());
        // The shorter side sets the radius: an area of 400 x 800 gets a radius of 248 around (200,
        // 272).
        const double radius = 0.62 * std::min(area.width(), area.height());
        QRadialGradient glow(centre, radius);
        QColor inner = m_primary;
        inner.setAlphaF(float(std::clamp(homeBackdropGlowOpacity(m_busy, m_protected), 0.0, 1.0)));
        // The same colour at zero alpha, so the glow has faded out where the ellipse ends.
        QColor outer = m_primary;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius);
    }
}

QSizeF HomeBackdropPainter::spriteSize(int index) const
{
    // The unit shape turned any way stays within the square's diagonal.
    const double side = 2 * kShapes[size_t(std::clamp(index, 0, kHomeBackdropShapes - 1))].size * std::numbers::sqrt2;
    return { side, side };
}

void HomeBackdropPainter::paintSprite(int index, QPainter& painter) const
{
    const int i = std::clamp(index, 0, kHomeBackdropShapes - 1);
    const double size = 2 * kShapes[size_t(i)].size;
    // The last call applies first: the unit shape is centred on the origin, then scaled. For the
    // first shape the corner (0, 0) lands on (-54, -54).
    QTransform t;
    t.scale(size, size);
    t.translate(-0.5, -0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(t.map(shapes::shapePolygon(kShapes[size_t(i)].shape).toPath()),
        homeBackdropShapeColour(m_surfaceContainerHighest, m_primaryContainer, m_protected));
}

SpritePlace HomeBackdropPainter::spritePlace(int index, QSizeF area) const
{
    // The place's size is not passed on, because paintSprite already paints at that size.
    const BackdropShapePlace place = homeBackdropShape(index, area, m_t);
    return { place.centre, place.rotation, 1, 1 };
}

} // namespace vorn
