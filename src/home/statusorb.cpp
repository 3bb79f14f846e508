/*
 * Keeps the orb's status, from which its colours and flags are derived, and paints its shape, glow
 * and ring. A status change is announced first and then reaches syncMorphAnimation, which creates
 * the loader's cycler on entering a busy status. On leaving it the cycler moves to a retiring
 * slot, and a one-shot timer frees it. The painted items share none of this state: they draw from
 * their own properties and repaint when one changes.
 */
#include "home/statusorb.h"

#include "look/shapecatalogue.h"
#include "look/shapemorph.h"
#include "platform/clock.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace vorn {

namespace {

// The resting circle's morph into the protected cookie, made once per process.
const shapes::ShapeMorph& orbMorph()
{
    // Built on the first call. C++ makes this initialisation thread-safe, which matters because Qt
    // Quick may call paint on the render thread.
    static const shapes::ShapeMorph morph(
        shapes::shapePolygon(shapes::Shape::circle), shapes::shapePolygon(shapes::Shape::cookie9Sided));
    return morph;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

} // namespace

OrbRoles orbRoles(HomeStatus status)
{
    switch (status) {
    case HomeStatus::protected_:
        return { QStringLiteral("primary"), QStringLiteral("onPrimary") };
    case HomeStatus::connecting:
    case HomeStatus::checking:
        return { QStringLiteral("primaryContainer"), QStringLiteral("onPrimaryContainer") };
    case HomeStatus::noTraffic:
    case HomeStatus::error:
        return { QStringLiteral("errorContainer"), QStringLiteral("onErrorContainer") };
    case HomeStatus::noServer:
        return { QStringLiteral("surfaceContainerHigh"), QStringLiteral("outline") };
    case HomeStatus::off:
    case HomeStatus::noInternet:
    case HomeStatus::disconnecting:
        break;
    }
    // These three differ from noServer only in the icon role.
    return { QStringLiteral("surfaceContainerHigh"), QStringLiteral("primary") };
}

double orbPressScale(double press)
{
    // A full press of 1 gives 0.93; an overshoot to 1.5 is held at 1.2 and gives 0.916.
    return 1 - 0.07 * std::clamp(press, -0.2, 1.2);
}

StatusOrbState::StatusOrbState(QObject* parent)
    : QObject(parent)
{
}

StatusOrbState::~StatusOrbState()
{
    // Both are also children of this object. A deleted child leaves its parent's list, so the base
    // destructor does not free it again.
    delete m_cycler;
    delete m_retiring;
}

void StatusOrbState::setStatus(HomeStatus status)
{
    if (m_status != status) {
        m_status = status;
        Q_EMIT statusChanged();
    }
    // Runs for an unchanged status too, which does nothing once the cycler already matches busy().
    syncMorphAnimation();
}

void StatusOrbState::setStatusName(const QString& name)
{
    // The search ends at disconnecting, so a status placed after it in the enum would not be
    // found. An unknown name leaves the status as it is, without a signal.
    for (int i = 0; i <= int(HomeStatus::disconnecting); ++i) {
        if (homeStatusName(HomeStatus(i)) == name) {
            setStatus(HomeStatus(i));
            return;
        }
    }
}

void StatusOrbState::setReducedMotion(bool on)
{
    if (m_reducedMotion == on)
        return;
    m_reducedMotion = on;
    Q_EMIT reducedMotionChanged();
    syncMorphAnimation();
}

void StatusOrbState::syncMorphAnimation()
{
    // A change from one busy status to another keeps the running cycler, so the morph does not
    // restart.
    if (busy() && !m_cycler) {
        m_cycler = new ShapeMorphAnimation(this);
        m_cycler->setRunning(true);
        Q_EMIT cyclerChanged();
        return;
    }
    if (busy() || !m_cycler)
        return;
    // The shape layer switches back at once; the cycler is still drawn by the
    // outgoing side of that 350 ms switch, so it is freed a little later.
    delete m_retiring;
    // At most one cycler waits here: one still waiting from an earlier switch has just been
    // deleted.
    m_retiring = m_cycler;
    m_cycler = nullptr;
    // Sent while the old object still exists, so listeners can let go of it and read null as the
    // new value.
    Q_EMIT cyclerChanged();
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_clock = m_ownClock.get();
    }
    // Replacing the timer also drops a pending earlier timeout, which would free the new cycler
    // too soon. Retiring at 0 ms and again at 300 ms frees the second one at 800 ms.
    m_disposeTimer = m_clock->createTimer();
    m_disposeTimer->setSingleShot(true);
    connect(m_disposeTimer.get(), &ClockTimer::timeout, this, [this] {
        delete m_retiring;
        m_retiring = nullptr;
    });
    m_disposeTimer->start(kCyclerDisposeDelay);
}

OrbShapeItem::OrbShapeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The properties are plain members without setters, so this connection is what turns a write
    // into a repaint.
    connect(this, &OrbShapeItem::changed, this, [this] { update(); });
}

void OrbShapeItem::paint(QPainter* painter)
{
    const auto outline = orbMorph().outlineAt(std::clamp(m_progress, 0.0, 1.0));
    // A point passes through these steps from last to first: centred on the origin, scaled,
    // turned, then moved to the item's middle. In a 164 by 164 item at scale 1 without rotation,
    // (0.5, 0) becomes (0, -0.5), (0, -82) and finally (82, 0).
    QTransform t;
    t.translate(width() / 2, height() / 2);
    t.rotate(m_rotation);
    const double side = std::min(width(), height()) * m_scale;
    t.scale(side, side);
    t.translate(-0.5, -0.5);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shapes::pathOf(outline, t), m_color);
}

void paintOrbGlow(QPainter& painter, QSizeF size, double strength, bool ring, const QColor& colour, double ringScale)
{
    const double side = std::min(size.width(), size.height());
    const QPointF centre(size.width() / 2, size.height() / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    const double v = std::clamp(strength, 0.0, 1.0);
    if (v > 0.01) {
        QRadialGradient glow(centre, side / 2);
        glow.setColorAt(0, withAlpha(colour, 0.3 * v));
        glow.setColorAt(0.35, withAlpha(colour, 0.3 * v));
        glow.setColorAt(0.62, withAlpha(colour, 0.08 * v));
        glow.setColorAt(1, withAlpha(colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, side / 2, side / 2);
    }
    if (ring) {
        painter.setPen(QPen(withAlpha(colour, 0.32), 2));
        painter.setBrush(Qt::NoBrush);
        // With a side of 164 and a ringScale of 100/164 the radius is 50 + 9 = 59; the 2 px pen
        // covers 58 to 60.
        const double radius = side * ringScale / 2 + 9;
        painter.drawEllipse(centre, radius, radius);
    }
}

OrbGlowPainter::OrbGlowPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &OrbGlowPainter::changed, this, [this] { update(); });
}

void OrbGlowPainter::paint(QPainter* painter)
{
    paintOrbGlow(*painter, size(), m_strength, m_ring, m_color, m_ringScale);
}

} // namespace vorn
