/*
 * Paints filled shapes, a morphing loader shape, a wavy spinner and a progress bar as Qt Quick
 * items. A setter that changes something emits changed(), and a repaint is scheduled either
 * through a connection made in the constructor or directly by the progress bar's setters. The
 * paint methods derive the whole picture from the stored properties and advance no clock
 * themselves, so animation has to come from outside through those properties or the attached
 * animation object.
 */
#include "look/shapeitem.h"

#include "look/iconshapes.h"
#include "look/shapecatalogue.h"
#include "look/shapemorph.h"
#include "look/springsimulation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {
constexpr double kPi = std::numbers::pi;

// Reports whether the field really changed, so that setters signal only then and a binding that
// writes the same value back causes no repaint.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

ShapeItem::ShapeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Setters rely on this connection: they only emit changed() and do not call update()
    // themselves.
    connect(this, &ShapeItem::changed, this, [this] { update(); });
}

void ShapeItem::setShape(const QString& shape)
{
    if (assign(m_shape, shape))
        Q_EMIT changed();
}

void ShapeItem::setIconShapeId(const QString& id)
{
    if (assign(m_iconShapeId, id))
        Q_EMIT changed();
}

void ShapeItem::setColor(const QColor& color)
{
    if (assign(m_color, color))
        Q_EMIT changed();
}

void ShapeItem::paint(QPainter* painter)
{
    const QSizeF size(width(), height());
    QPainterPath path;
    // A non-empty icon id wins over the shape name.
    if (!m_iconShapeId.isEmpty()) {
        path = iconShapePath(m_iconShapeId, size);
    } else {
        // An unknown name gives a null pointer and is painted as a circle, so a misspelt name
        // still shows something.
        const shapes::RoundedPolygon* polygon = shapes::shapeByName(m_shape);
        path = (polygon ? *polygon : shapes::shapePolygon(shapes::Shape::circle)).toPath(QRectF(QPointF(), size));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, m_color);
}

MorphShapeItem::MorphShapeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &MorphShapeItem::changed, this, [this] { update(); });
}

void MorphShapeItem::setAnimation(ShapeMorphAnimation* animation)
{
    if (animation == m_animation)
        return;
    // Without this the previous animation would go on repainting the item after being replaced. On
    // the first call the handle is empty and nothing happens.
    disconnect(m_tick);
    m_animation = animation;
    if (animation)
        m_tick = connect(animation, &ShapeMorphAnimation::changed, this, [this] { update(); });
    Q_EMIT changed();
}

void MorphShapeItem::setColor(const QColor& color)
{
    if (assign(m_color, color))
        Q_EMIT changed();
}

void MorphShapeItem::setScaleFactor(double scale)
{
    if (assign(m_scale, scale))
        Q_EMIT changed();
}

void MorphShapeItem::paint(QPainter* painter)
{
    // The pointer is also null after the animation has been destroyed, and the item then paints
    // nothing.
    if (!m_animation)
        return;
    const auto outline = m_animation->currentMorph().outlineAt(m_animation->morphProgress());
    // Points pass through these steps from last to first: the unit square's centre moves to the
    // origin, is scaled, turned, and moved to the item's middle. Turning before centring would
    // swing the shape around its corner. In a 200 by 100 item at scale 1 and no rotation, (1, 0.5)
    // becomes (0.5, 0), then (50, 0), then (150, 50).
    QTransform t;
    t.translate(width() / 2, height() / 2);
    t.rotate(m_animation->rotationDegrees());
    const double side = std::min(width(), height()) * m_scale;
    t.scale(side, side);
    t.translate(-0.5, -0.5);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shapes::pathOf(outline, t), m_color);
}

CookieSpinnerItem::CookieSpinnerItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &CookieSpinnerItem::changed, this, [this] { update(); });
}

void CookieSpinnerItem::setValue(double value)
{
    if (assign(m_value, value))
        Q_EMIT changed();
}

void CookieSpinnerItem::setColor(const QColor& color)
{
    if (assign(m_color, color))
        Q_EMIT changed();
}

void CookieSpinnerItem::paint(QPainter* painter)
{
    constexpr int kSteps = 96;
    const QPointF c(width() / 2, height() / 2);
    const double s = std::min(width(), height());
    const double p = m_value * 2 * kPi;
    // The wave depth swings between 0.06 and 0.16, twice per unit of value: it is 0.11 at value 0,
    // 0.16 at 0.125 and 0.06 at 0.375.
    const double a = 0.06 + 0.1 * (0.5 + 0.5 * std::sin(2 * p));
    QPainterPath path;
    for (int j = 0; j <= kSteps; ++j) {
        const double t = double(j) / kSteps * 2 * kPi;
        // The factor (1 - a) makes room for the crests: the largest radius is s / 2 * (1 - a * a),
        // which stays inside the item at any depth.
        const double r = s / 2 * (1 - a) * (1 + a * std::cos(7 * t));
        // The turn p is added to the direction but not to the wave's angle, so the waves travel
        // round with the shape instead of standing still.
        const QPointF point = c + QPointF(std::cos(t + p), std::sin(t + p)) * r;
        if (j == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, m_color);
}

// Draws either a determinate bar, when style.value is set, or the travelling segment of an
// indeterminate one. Both use the helpers below, which cut their stretch to the visible width
// first.
void paintWavyProgress(QPainter& painter, QSizeF size, const WavyProgressStyle& style)
{
    constexpr double kGap = 4;
    constexpr double kAmplitude = 3;
    constexpr double kWavelength = 28;
    constexpr double kStroke = 4;
    const double w = size.width();
    if (w <= 0)
        return;
    const double cy = size.height() / 2;
    // Subtracting 2, half the stroke, keeps the crests inside the height. A height of 8 gives an
    // amplitude of 2; from 10 upwards it is 3.
    const double amplitude = std::min(cy - 2, kAmplitude);
    // A phase of 1 shifts the wave by one full wavelength, so a clock that wraps from 1 to 0 shows
    // no jump.
    const double phaseOffset = style.animationsDisabled ? 0 : style.phase * kWavelength;

    QPen active(style.color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPen track(style.trackColor, kStroke, Qt::SolidLine, Qt::RoundCap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    // Keeps 2 units free at both ends for the round caps and rejects stretches shorter than 0.5.
    // It changes its arguments, which are the callers' own copies.
    auto clipped = [w](double& x1, double& x2) {
        x1 = std::max(x1, 2.0);
        x2 = std::min(x2, w - 2);
        return x2 - x1 >= 0.5;
    };
    auto wave = [&](double x1, double x2) {
        if (!clipped(x1, x2))
            return;
        // The wave grows from the centre line and sinks back to it over up to 14 units at either
        // end, so its caps sit level with the track. A stretch of 20 units has ramps of 10.
        const double ramp = std::min((x2 - x1) / 2, 14.0);
        QPainterPath path;
        auto pointAt = [&](double x) {
            const double envelope = ramp > 0 ? std::min(std::min(x - x1, x2 - x) / ramp, 1.0) : 0.0;
            return QPointF(x, cy + envelope * amplitude * std::sin(2 * kPi * (x + phaseOffset) / kWavelength));
        };
        path.moveTo(pointAt(x1));
        for (double x = x1 + 1; x < x2; x += 1)
            path.lineTo(pointAt(x));
        path.lineTo(pointAt(x2));
        painter.setPen(active);
        painter.drawPath(path);
    };
    auto straight = [&](double x1, double x2) {
        if (!clipped(x1, x2))
            return;
        painter.setPen(track);
        painter.drawLine(QPointF(x1, cy), QPointF(x2, cy));
    };

    if (style.value) {
        const double v = *style.value;
        // At value 0.5 and width 200 the wave ends at 100 and the track starts at 108; the two
        // gaps leave room for both round caps.
        const double p = std::clamp(v, 0.0, 1.0) * w;
        if (p > 0) {
            wave(0, p);
            straight(p + 2 * kGap, w);
        } else {
            straight(kGap, w);
        }
        // A dot marks the end of the track until the value reaches 1.
        if (v < 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(style.color);
            painter.drawEllipse(QPointF(w - 2, cy), 2, 2);
        }
        return;
    }
    // The head crosses in the first three quarters of the sweep and the tail sets off at 0.2, so
    // the segment stretches and then shrinks. Both travel from -0.2 to 1.2 times the width, which
    // hides the start and the end of a sweep beyond the edges.
    const double t = style.sweep;
    const double head = kEaseOutCubic.transform(std::clamp(t / 0.75, 0.0, 1.0));
    const double tail = kEaseInOutCubic.transform(std::clamp((t - 0.2) / 0.8, 0.0, 1.0));
    const double headX = -0.2 * w + head * 1.4 * w;
    const double tailX = -0.2 * w + tail * 1.4 * w;
    if (headX - tailX > 1)
        wave(tailX, headX);
    // While the tail is still left of the bar this stretch has a negative length and the clipping
    // drops it. The same happens to the right-hand one once the head has left.
    straight(-2, tailX - 2 * kGap);
    straight(headX + 2 * kGap, w + 2);
}

WavyProgressItem::WavyProgressItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void WavyProgressItem::restyle(const WavyProgressStyle& style)
{
    m_style = style;
    Q_EMIT changed();
    update();
}

// The number is remembered even while the bar is indeterminate, without ending that state;
// setIndeterminate(false) brings it back.
void WavyProgressItem::setValue(double value)
{
    m_lastValue = value;
    if (m_style.value && *m_style.value == value)
        return;
    WavyProgressStyle s = m_style;
    if (s.value)
        s.value = value;
    restyle(s);
}

void WavyProgressItem::setIndeterminate(bool indeterminate)
{
    if (indeterminate == this->indeterminate())
        return;
    WavyProgressStyle s = m_style;
    s.value = indeterminate ? std::nullopt : std::optional<double>(m_lastValue);
    restyle(s);
}

void WavyProgressItem::setColor(const QColor& color)
{
    if (color == m_style.color)
        return;
    WavyProgressStyle s = m_style;
    s.color = color;
    restyle(s);
}

void WavyProgressItem::setTrackColor(const QColor& color)
{
    if (color == m_style.trackColor)
        return;
    WavyProgressStyle s = m_style;
    s.trackColor = color;
    restyle(s);
}

void WavyProgressItem::setPhase(double phase)
{
    if (phase == m_style.phase)
        return;
    m_style.phase = phase;
    Q_EMIT changed();
    // A still wave does not change with its clock.
    if (!m_style.animationsDisabled)
        update();
}

// The determinate branch of the painting returns before it reads the sweep, so only an
// indeterminate bar needs a repaint.
void WavyProgressItem::setSweep(double sweep)
{
    if (sweep == m_style.sweep)
        return;
    m_style.sweep = sweep;
    Q_EMIT changed();
    if (!m_style.value)
        update();
}

void WavyProgressItem::setAnimationsDisabled(bool disabled)
{
    if (disabled == m_style.animationsDisabled)
        return;
    WavyProgressStyle s = m_style;
    s.animationsDisabled = disabled;
    restyle(s);
}

void WavyProgressItem::paint(QPainter* painter)
{
    paintWavyProgress(*painter, QSizeF(width(), height()), m_style);
}

} // namespace vorn
