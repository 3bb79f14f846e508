/*
 * Paints the speed dial, the rings that burst from it and a sparkline of samples. The free
 * functions draw purely from their arguments, while the Quick items hold the values and pass them
 * on with their size in paint(). Each item connects its own changed signal to update(), so a
 * setter has to emit it for a new value to be drawn. The dial and the burst share
 * speedDialGeometry, which keeps the rings centred on the dial when both items have the same size.
 */
#include "measure/screens/speedpainters.h"
#include "look/coloralpha.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The arc runs from 140° to 400°, which is 40° past a full turn. The open 100° from 40° to 140°
// are thus centred on 90°, straight down.
constexpr double kStart = 140; // degrees, clockwise from +x with y down
constexpr double kSweep = 260;
constexpr double kStroke = 22;

QRectF circle(const SpeedDialGeometry& g, double radius)
{
    return QRectF(g.centre.x() - radius, g.centre.y() - radius, 2 * radius, 2 * radius);
}

// Qt's arcs turn counter-clockwise from +x: a clockwise angle is negated.
void strokeArc(QPainter& painter, const SpeedDialGeometry& g, double from, double sweep)
{
    // drawArc counts in sixteenths of a degree, so the full track from 140° over 260° is passed as
    // -2240 and -4160.
    painter.drawArc(circle(g, g.radius), int(-from * 16), int(-sweep * 16));
}

// Needs no negated angle, unlike strokeArc: y grows downwards here, so a growing angle already
// turns clockwise.
QPointF onCircle(const SpeedDialGeometry& g, double radius, double degrees)
{
    const double a = degrees * M_PI / 180;
    return g.centre + QPointF(std::cos(a), std::sin(a)) * radius;
}

} // namespace

SpeedDialGeometry speedDialGeometry(QSizeF size)
{
    // For 220 by 200 both limits give 220, so the radius is 88 and the centre lies at (110,
    // 107.04). The 22 taken off leaves room at the sides for the ticks, which reach 21 beyond the
    // radius with a pen 2 wide. A small item gives a negative radius, which paintSpeedDial tests
    // for.
    const double s = std::min(size.width(), 1.1 * size.height());
    const double r = s / 2 - 22;
    return { r, QPointF(size.width() / 2, size.height() / 2 + 0.08 * r) };
}

void paintSpeedDial(QPainter& painter, QSizeF size, double fraction, const QColor& track, const QColor& from,
    const QColor& to, const QColor& ticks)
{
    const SpeedDialGeometry g = speedDialGeometry(size);
    if (g.radius <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ticks, 2, Qt::SolidLine, Qt::RoundCap));
    // Twenty steps of 13° cover the sweep of 260° exactly. Every fifth tick is 8 long, the others
    // 4.
    for (int j = 0; j <= 20; ++j) {
        const double angle = kStart + 13 * j;
        const double inner = g.radius + 21 - (j % 5 == 0 ? 8 : 4);
        painter.drawLine(onCircle(g, g.radius + 21, angle), onCircle(g, inner, angle));
    }
    painter.setPen(QPen(track, kStroke, Qt::SolidLine, Qt::RoundCap));
    strokeArc(painter, g, kStart, kSweep);
    // Below about half a degree of sweep only the ticks and the track are drawn, without the knob.
    if (fraction <= 0.002)
        return;
    // The sweep gradient runs clockwise from 140° to 400°; QConicalGradient
    // turns counter-clockwise, so its stops are mirrored.
    QConicalGradient gradient(g.centre, -kStart);
    // Seen counter-clockwise from the start, the gap comes first, up to about 0.278, and then the
    // arc from its end back to its start. The stop at 0 repeats the first colour so that the round
    // cap reaching into the gap matches the start. The colours span the full sweep, so a
    // half-filled dial ends in the middle tone.
    gradient.setColorAt(0, from);
    gradient.setColorAt(1 - kSweep / 360, to);
    gradient.setColorAt(1, from);
    painter.setPen(QPen(QBrush(gradient), kStroke, Qt::SolidLine, Qt::RoundCap));
    strokeArc(painter, g, kStart, kSweep * fraction);
    const QPointF knob = onCircle(g, g.radius, kStart + kSweep * fraction);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(to, 0.25));
    painter.drawEllipse(knob, 16.5, 16.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob, 7.04, 7.04);
}

void paintSpeedBurst(QPainter& painter, QSizeF size, double progress, const QColor& color)
{
    const SpeedDialGeometry g = speedDialGeometry(size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (double delay : { 0.0, 0.25 }) {
        // The second ring starts a quarter later but ends together with the first: at progress 0.5
        // they stand at 0.5 and about 0.33. Halfway through its run a ring lies on the dial's
        // radius, 10 wide, with an opacity of 0.125.
        const double l = std::clamp((progress - delay) / (1 - delay), 0.0, 1.0);
        if (l <= 0 || l >= 1)
            continue;
        painter.setPen(QPen(withAlpha(color, 0.5 * (1 - l) * (1 - l)), 1 + 18 * (1 - l)));
        painter.drawEllipse(g.centre, (0.75 + 0.5 * l) * g.radius, (0.75 + 0.5 * l) * g.radius);
    }
}

void paintSparkline(QPainter& painter, QSizeF size, const QList<double>& samples, double progress,
    const QColor& color, bool relative)
{
    const qsizetype n = samples.size();
    // One sample would make the division by n - 1 below a division by zero.
    if (n < 2 || progress <= 0)
        return;
    const double w = size.width();
    const double h = size.height();
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    const double base = relative ? *low : 0;
    // The lower bound avoids dividing by zero when the samples are all equal in relative mode, or
    // all zero otherwise.
    const double range = std::max(*high - base, 0.000001);
    const double scale = relative ? 0.7 : 1;
    const auto point = [&](qsizetype j) {
        // With a height of 44, samples 10 and 30 land at about 28.7 and 2 when measured from zero.
        // In relative mode the lowest sits at 42 and the highest at 14, as only 0.7 of the height
        // is used.
        return QPointF(double(j) * w / double(n - 1), h - 2 - ((samples.at(j) - base) / range * (h - 4)) * scale);
    };
    QPainterPath line(point(0));
    for (qsizetype j = 1; j < n; ++j) {
        const QPointF a = point(j - 1);
        const QPointF b = point(j);
        const double mid = (a.x() + b.x()) / 2;
        // Both control points lie midway in x, each at the height of its own end, so the curve is
        // level at every sample and does not overshoot between two.
        line.cubicTo(QPointF(mid, a.y()), QPointF(mid, b.y()), b);
    }
    // Copied before it is closed along the bottom, so the stroke below follows the curve alone.
    QPainterPath fill = line;
    fill.lineTo(point(n - 1).x(), h);
    fill.lineTo(point(0).x(), h);
    fill.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    // The curve always spans the full width and the clip uncovers it from the left, so its shape
    // stays the same as progress grows.
    painter.setClipRect(QRectF(0, 0, w * progress, h));
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, withAlpha(color, 0.28));
    shade.setColorAt(1, withAlpha(color, 0));
    painter.fillPath(fill, shade);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
}

SpeedDialPainter::SpeedDialPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &SpeedDialPainter::changed, this, [this] { update(); });
}

void SpeedDialPainter::setFraction(double fraction)
{
    // The comparison is relative, so 0 equals nothing but 0 and even the smallest step away from
    // it is drawn.
    if (qFuzzyCompare(m_fraction, fraction))
        return;
    m_fraction = fraction;
    Q_EMIT changed();
}

void SpeedDialPainter::paint(QPainter* painter)
{
    paintSpeedDial(*painter, size(), m_fraction, m_track, m_from, m_to, m_ticks);
}

SpeedBurstPainter::SpeedBurstPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &SpeedBurstPainter::changed, this, [this] { update(); });
}

void SpeedBurstPainter::paint(QPainter* painter)
{
    paintSpeedBurst(*painter, size(), m_progress, m_color);
}

SpeedSparklinePainter::SpeedSparklinePainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &SpeedSparklinePainter::changed, this, [this] { update(); });
}

QVariantList SpeedSparklinePainter::samples() const
{
    QVariantList list;
    for (double sample : m_samples)
        list.append(sample);
    return list;
}

void SpeedSparklinePainter::setSamples(const QVariantList& samples)
{
    QList<double> values;
    for (const QVariant& sample : samples)
        values.append(sample.toDouble());
    m_samples = values;
    Q_EMIT changed();
}

void SpeedSparklinePainter::paint(QPainter* painter)
{
    paintSparkline(*painter, size(), m_samples, m_progress, m_color, m_relative);
}

} // namespace vorn
