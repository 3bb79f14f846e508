/*
 * Computes easing curves and damped spring motion, and steps a value along a spring frame by
 * frame. A simulation solves the spring once in its constructor, after which position and speed at
 * any time are direct formulas with no accumulated error. The follower builds a new simulation for
 * each accepted target, adds up elapsed time in advance(), and stops itself once the motion is at
 * rest. Its frames come from its own timer or from a shared driver, chosen when it starts running.
 */
#include "look/springsimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

double CubicCurve::transform(double t) const
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    auto bezier = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    // x(u) is monotonic for control points in [0, 1]: bisect for x(u) = t.
    double lo = 0, hi = 1, u = t;
    // Sixty halvings shrink the interval to 2^-60, beyond double precision. For kEaseInOutCubic
    // and t = 0.5 the search settles at u = 0.5, which gives y = 0.517.
    for (int i = 0; i < 60; ++i) {
        u = (lo + hi) / 2;
        if (bezier(x1, x2, u) < t)
            lo = u;
        else
            hi = u;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

double elasticOut(double t, double period)
{
    if (t <= 0)
        return 0;
    // The formula itself gives about 1.001 at t = 1 with period 0.4, so the end is pinned. At t =
    // 0.2 it gives 0.25 * 1 + 1 = 1.25, the overshoot.
    if (t >= 1)
        return 1;
    return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * std::numbers::pi / period) + 1;
}

double SpringDescription::dampingRatio() const
{
    // 1 is critical and less overshoots: mass 1, stiffness 100, damping 20 gives 20 / (2 * 10) =
    // 1.
    return damping / (2 * std::sqrt(mass * stiffness));
}

// With y = x - end: m y'' + c y' + k y = 0, y(0) = start - end, y'(0) = velocity.
SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity)
    : m_end(end)
{
    const double y0 = start - end;
    const double m = spring.mass, c = spring.damping, k = spring.stiffness;
    const double disc = c * c - 4 * m * k;
    // Compared relative to c * c, since rounding rarely leaves an exact 0 and the other branches
    // divide by a root difference or frequency that would be close to 0.
    if (std::abs(disc) < 1e-9 * c * c) {
        m_kind = Kind::critical;
        m_r1 = -c / (2 * m);
        m_c1 = y0;
        m_c2 = velocity - m_r1 * y0;
    } else if (disc > 0) {
        m_kind = Kind::over;
        // With m = 1, c = 5, k = 4 the roots are -4 and -1; the constants then follow from y(0)
        // and y'(0).
        m_r1 = (-c - std::sqrt(disc)) / (2 * m);
        m_r2 = (-c + std::sqrt(disc)) / (2 * m);
        m_c2 = (velocity - m_r1 * y0) / (m_r2 - m_r1);
        m_c1 = y0 - m_c2;
    } else {
        m_kind = Kind::under;
        m_r1 = -c / (2 * m);
        // With m = 1, c = 2, k = 5 the decay rate is -1 and the frequency 2 radians per second.
        m_r2 = std::sqrt(-disc) / (2 * m);
        m_c1 = y0;
        m_c2 = (velocity - m_r1 * y0) / m_r2;
    }
}

double SpringSimulation::x(double t) const
{
    switch (m_kind) {
    case Kind::critical:
        return m_end + (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
    case Kind::over:
        return m_end + m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
    case Kind::under:
        return m_end + std::exp(m_r1 * t) * (m_c1 * std::cos(m_r2 * t) + m_c2 * std::sin(m_r2 * t));
    }
    return m_end;
}

double SpringSimulation::dx(double t) const
{
    switch (m_kind) {
    case Kind::critical:
        return std::exp(m_r1 * t) * (m_c2 + m_r1 * (m_c1 + m_c2 * t));
    case Kind::over:
        return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
    case Kind::under: {
        const double e = std::exp(m_r1 * t);
        const double cs = std::cos(m_r2 * t), sn = std::sin(m_r2 * t);
        return e * (m_r1 * (m_c1 * cs + m_c2 * sn) + m_r2 * (m_c2 * cs - m_c1 * sn));
    }
    }
    return 0;
}

bool SpringSimulation::isDone(double t, double distanceTolerance, double velocityTolerance) const
{
    // Both tests are needed: an under-damped spring crosses the end at speed, and at a turning
    // point it has no speed but is away from the end.
    return std::abs(x(t) - m_end) < distanceTolerance && std::abs(dx(t)) < velocityTolerance;
}

double AppSprings::valueAt(const SpringDescription& spring, double start, double end, double t)
{
    return SpringSimulation(spring, start, end).x(t);
}

SpringFollower::SpringFollower(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    // restart() returns the real time since the last tick, so a late tick takes a longer step
    // instead of slowing the motion.
    connect(&m_timer, &QTimer::timeout, this, [this] { advance(double(m_wall.restart())); });
}

void SpringFollower::setSpring(const SpringDescription& spring)
{
    // A motion under way keeps its old spring; the new one applies from the next setTarget().
    m_spring = spring;
    Q_EMIT springChanged();
}

void SpringFollower::setTarget(double target)
{
    // While running, even the same target starts a new simulation from the current value.
    if (target == m_target && !m_running)
        return;
    m_target = target;
    Q_EMIT targetChanged();
    m_simulation = SpringSimulation(m_spring, m_value, m_target, m_carryVelocity ? m_velocity : 0);
    m_t = 0;
    setRunning(!m_simulation.isDone(0));
}

void SpringFollower::jumpTo(double value)
{
    m_target = value;
    m_value = value;
    m_velocity = 0;
    setRunning(false);
    Q_EMIT targetChanged();
    Q_EMIT valueChanged();
}

void SpringFollower::advance(double ms)
{
    if (!m_running)
        return;
    m_t += ms / 1000;
    if (m_simulation.isDone(m_t)) {
        // Lands exactly on the target, not merely within the tolerance of it.
        m_value = m_target;
        m_velocity = 0;
        setRunning(false);
    } else {
        m_value = m_simulation.x(m_t);
        m_velocity = m_simulation.dx(m_t);
    }
    Q_EMIT valueChanged();
}

void SpringFollower::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running && m_frameTimer) {
        // Read only here, so a driver set during a run takes effect at the next start.
        if (SpringFrames* frames = SpringFrames::driven()) {
            m_drivenFrames = connect(frames, &SpringFrames::advanced, this, &SpringFollower::advance);
        } else {
            m_wall.start();
            m_timer.start(16);
        }
    } else {
        m_timer.stop();
        disconnect(m_drivenFrames);
    }
    Q_EMIT runningChanged();
}

} // namespace vorn
