/*
 * Computes the corner shapes of grouped tiles and paints tile surfaces, their press ink and corner
 * masks. A tile's press value comes from a spring, is handed to the surface as a property, and
 * bends the resting radii into the clip path used at the next paint. Setters ignore an unchanged
 * value and otherwise store it, schedule a repaint and notify. The attached scope is separate from
 * the painting: it searches the parent chain for the enclosing tile and repeats the search when
 * that chain changes.
 */
#include "settings/settingstilekit.h"

#include <QPainter>

#include <algorithm>

namespace vorn {

namespace {

constexpr double kOuterRadius = 24;
constexpr double kJointRadius = 6;
constexpr double kMaxPress = 1.2;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

// In a group of three, tile 0 gets 24 on top and 6 below, tile 1 gets 6 all round, and tile 2 gets
// 6 on top and 24 below. A lone tile is both first and last, so all its corners are 24.
CornerRadii settingsGroupCorners(int index, int count)
{
    const double top = index == 0 ? kOuterRadius : kJointRadius;
    const double bottom = index == count - 1 ? kOuterRadius : kJointRadius;
    return { top, top, bottom, bottom };
}

// Works in steps, tested from the largest down, so their order matters: 24 gives 16, 20 gives 12,
// 6 gives 3, and a radius below 6 stays as it is.
double pressedCornerRadius(double rest)
{
    if (rest >= 24)
        return 16;
    if (rest >= 16)
        return 12;
    if (rest >= 6)
        return 3;
    return rest;
}

double clampedPressValue(double pressValue)
{
    return std::clamp(pressValue, 0.0, kMaxPress);
}

CornerRadii pressedCorners(const CornerRadii& rest, double pressValue)
{
    // At the cap of 1.2 a corner of 24 becomes 24 - 8 * 1.2 = 14.4 and one of 6 becomes 6 - 3 *
    // 1.2 = 2.4, so the overshoot cannot turn a radius negative.
    const double t = clampedPressValue(pressValue);
    auto at = [t](double r) { return lerp(r, pressedCornerRadius(r), t); };
    return { at(rest.topLeft), at(rest.topRight), at(rest.bottomLeft), at(rest.bottomRight) };
}

QPainterPath roundedRectPath(const QRectF& rect, const CornerRadii& radii)
{
    // In a 100 by 40 rectangle the limit is 20, so a radius of 24 is cut to 20 and two
    // neighbouring arcs can meet but not overlap. The sides must not be negative, as std::clamp
    // needs an upper bound of at least 0.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    auto fit = [limit](double r) { return std::clamp(r, 0.0, limit); };
    const double tl = fit(radii.topLeft), tr = fit(radii.topRight);
    const double bl = fit(radii.bottomLeft), br = fit(radii.bottomRight);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // Qt counts angles counter-clockwise from three o'clock, so the sweep of -90 runs clockwise,
    // in the direction of the whole outline. The arc's box is twice the radius wide and its start
    // is where the line before it ended.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

SettingsGroupTileState::SettingsGroupTileState(QObject* parent)
    : QObject(parent)
{
    m_spring.setSpring(kPressSpring);
    m_spring.setCarryVelocity(true);
    // Copied before the connections are made, so taking over the initial state emits nothing.
    m_pressValue = m_spring.value();
    m_running = m_spring.isRunning();
    // The copy is updated before the signal goes out, since bindings that react to it read the
    // copy.
    connect(&m_spring, &SpringFollower::valueChanged, this, [this] {
        m_pressValue = m_spring.value();
        Q_EMIT pressValueChanged();
    });
    connect(&m_spring, &SpringFollower::runningChanged, this, [this] {
        m_running = m_spring.isRunning();
        Q_EMIT runningChanged();
    });
}

SettingsTileSurface::SettingsTileSurface(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// update() only schedules a paint, so several setters called in one frame share one repaint.
void SettingsTileSurface::touch()
{
    update();
    Q_EMIT changed();
}

void SettingsTileSurface::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    touch();
}

// The corner is a reference to a field of m_rest, passed by the four radius setters, so the
// assignment below changes the resting shape directly.
void SettingsTileSurface::setCorner(double& corner, double value)
{
    if (corner == value)
        return;
    corner = value;
    touch();
}

// Stored unclamped: after 1.3 the getter returns 1.3 while the clip uses 1.2.
void SettingsTileSurface::setPressValue(double value)
{
    if (value == m_press)
        return;
    m_press = value;
    touch();
}

void SettingsTileSurface::setInkColor(const QColor& color)
{
    if (color == m_ink)
        return;
    m_ink = color;
    touch();
}

void SettingsTileSurface::setHighlight(double opacity)
{
    if (opacity == m_highlight)
        return;
    m_highlight = opacity;
    touch();
}

void SettingsTileSurface::setRippleCenter(QPointF center)
{
    // QPointF compares with a small tolerance, so a tiny move of the centre is ignored, unlike the
    // exact tests on the doubles.
    if (center == m_rippleCenter)
        return;
    m_rippleCenter = center;
    touch();
}

void SettingsTileSurface::setRippleRadius(double radius)
{
    if (radius == m_rippleRadius)
        return;
    m_rippleRadius = radius;
    touch();
}

void SettingsTileSurface::setRippleOpacity(double opacity)
{
    if (opacity == m_rippleOpacity)
        return;
    m_rippleOpacity = opacity;
    touch();
}

void SettingsTileSurface::paint(QPainter* painter)
{
    const QRectF rect(QPointF(), size());
    if (rect.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath clip = roundedRectPath(rect, clipCorners());
    painter->fillPath(clip, m_color);
    // Without visible ink the flat fill is the whole picture. A ripple needs both opacity and
    // radius to count.
    if (m_highlight <= 0 && (m_rippleOpacity <= 0 || m_rippleRadius <= 0))
        return;
    painter->setClipPath(clip);
    if (m_highlight > 0) {
        QColor highlight = m_ink;
        // Replaces the ink colour's own alpha instead of multiplying it; the clamp keeps the value
        // in the range that setAlphaF takes.
        highlight.setAlphaF(float(std::clamp(m_highlight, 0.0, 1.0)));
        painter->fillRect(rect, highlight);
    }
    // Drawn after the highlight, so the two add up where they overlap. The circle may reach past
    // the tile, and the clip trims it.
    if (m_rippleOpacity > 0 && m_rippleRadius > 0) {
        QColor ripple = m_ink;
        ripple.setAlphaF(float(std::clamp(m_rippleOpacity, 0.0, 1.0)));
        painter->setPen(Qt::NoPen);
        painter->setBrush(ripple);
        painter->drawEllipse(m_rippleCenter, m_rippleRadius, m_rippleRadius);
    }
}

RoundedCornerMask::RoundedCornerMask(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedCornerMask::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

void RoundedCornerMask::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    Q_EMIT changed();
}

void RoundedCornerMask::paint(QPainter* painter)
{
    const QRectF rect(QPointF(), size());
    QPainterPath outside;
    outside.addRect(rect);
    // Leaves just the four corner pieces; the middle is not painted, so the pane below shows
    // through. A radius of 0 leaves nothing to fill.
    outside = outside.subtracted(roundedRectPath(rect, { m_radius, m_radius, m_radius, m_radius }));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outside, m_color);
}

// An owner that isn't a QQuickItem gives a null m_item, and the tile then stays null.
SettingsGroupScopeAttached::SettingsGroupScopeAttached(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    resolve();
}

void SettingsGroupScopeAttached::resolve()
{
    // Old connections go first: the chain may have changed, and connecting again on top of them
    // would call resolve() several times for one move.
    for (const auto& watch : m_watches)
        disconnect(watch);
    m_watches.clear();
    QQuickItem* found = nullptr;
    // Watch every link of the chain up to the scope, so a reparenting
    // anywhere below it is seen.
    for (QQuickItem* it = m_item; it; it = it->parentItem()) {
        // The item itself is skipped, so a tile asking for its scope gets the one around it. An
        // item without the property reads as false.
        if (it != m_item && it->property("isSettingsGroupTile").toBool()) {
            found = it;
            break;
        }
        // The found tile is not watched, since moving it leaves the answer unchanged. With no tile
        // found, the chain is watched up to its root, so being placed in a tile later is noticed.
        m_watches << connect(it, &QQuickItem::parentChanged, this, &SettingsGroupScopeAttached::resolve);
    }
    if (found == m_tile)
        return;
    m_tile = found;
    Q_EMIT tileChanged();
}

} // namespace vorn
