#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vorn {

struct SpringDescription {
    Q_GADGET
    QML_VALUE_TYPE(springDescription)
    Q_PROPERTY(double mass MEMBER mass)
    Q_PROPERTY(double stiffness MEMBER stiffness)
    Q_PROPERTY(double damping MEMBER damping)
public:
    double mass = 1;
    double stiffness = 100;
    double damping = 20;

    double dampingRatio() const;
};

// A cubic-Bézier easing curve from (0, 0) to (1, 1), as CSS writes it.
struct CubicCurve {
    double x1, y1, x2, y2;
    double transform(double t) const;
};

inline constexpr CubicCurve kEaseOutCubic { 0.215, 0.61, 0.355, 1.0 };
inline constexpr CubicCurve kEaseInOutCubic { 0.645, 0.045, 0.355, 1.0 };

// Elastic ease-out of the given period: overshoots, then settles at 1.
double elasticOut(double t, double period = 0.4);

// A damped spring pulling a value from start to end, solved in closed form
// for the under-, critically and over-damped cases. Time in seconds.
class SpringSimulation {
public:
    SpringSimulation(SpringDescription spring, double start, double end, double velocity = 0);

    double x(double t) const;
    double dx(double t) const;
    // At rest: within the tolerances of the end and of zero speed.
    bool isDone(double t, double distanceTolerance = 1e-3, double velocityTolerance = 1e-3) const;

private:
    double m_end;
    double m_r1 = 0, m_r2 = 0; // roots (over-damped), or -zeta*w0 and the damped frequency
    double m_c1 = 0, m_c2 = 0;
    enum class Kind { critical, over, under } m_kind;
};

// The springs of the application's press and pop motions.
class AppSprings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(vorn::SpringDescription standard READ standard CONSTANT)
    Q_PROPERTY(vorn::SpringDescription fast READ fast CONSTANT)
    Q_PROPERTY(vorn::SpringDescription pressIn READ pressIn CONSTANT)
    Q_PROPERTY(vorn::SpringDescription pressOut READ pressOut CONSTANT)
public:
    using QObject::QObject;

    static constexpr SpringDescription kStandard { 1, 520, 35.573473263093106 };
    static constexpr SpringDescription kFast { 1, 1400, 44.8998886412873 };
    static constexpr SpringDescription kPressIn { 1, 3800, 123.28828005937953 };
    static constexpr SpringDescription kPressOut { 1, 380, 31.189741903388683 };

    static SpringDescription standard() { return kStandard; }
    static SpringDescription fast() { return kFast; }
    static SpringDescription pressIn() { return kPressIn; }
    static SpringDescription pressOut() { return kPressOut; }

    // Value of a spring started at rest from start toward end, after t seconds.
    Q_INVOKABLE static double valueAt(const vorn::SpringDescription& spring, double start, double end, double t);
};

// Where the springs take their frames from. Unset in the application: each
// running follower steps on a 16 ms timer over the wall clock. A test that
// drives animation time itself sets one, and followers then step on its frames.
class SpringFrames : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static SpringFrames* driven() { return s_driven; }
    static void setDriven(SpringFrames* frames) { s_driven = frames; }

Q_SIGNALS:
    void advanced(double ms);

private:
    static inline SpringFrames* s_driven = nullptr;
};

// Moves `value` toward `target` along a spring, started afresh (at rest)
// from the current value each time the target changes; e.g. a pop from 0.86
// to 1 with AppSprings.fast.
class SpringFollower : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::SpringDescription spring READ spring WRITE setSpring NOTIFY springChanged)
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    explicit SpringFollower(QObject* parent = nullptr);

    SpringDescription spring() const { return m_spring; }
    void setSpring(const SpringDescription& spring);
    double target() const { return m_target; }
    void setTarget(double target);
    double value() const { return m_value; }
    bool isRunning() const { return m_running; }

    // Puts the value somewhere at once, at rest (a press starting from 0).
    Q_INVOKABLE void jumpTo(double value);
    // Moves the simulation on by ms (the frame timer does it while running).
    void advance(double ms);
    // Tests drive the time themselves.
    void setFrameTimerEnabled(bool enabled) { m_frameTimer = enabled; }
    // A new target starts from the current speed instead of at rest (a
    // press released mid-way swings on).
    void setCarryVelocity(bool carry) { m_carryVelocity = carry; }
    double velocity() const { return m_velocity; }

Q_SIGNALS:
    void springChanged();
    void targetChanged();
    void valueChanged();
    void runningChanged();

private:
    void setRunning(bool running);

    SpringDescription m_spring = AppSprings::kStandard;
    SpringSimulation m_simulation { AppSprings::kStandard, 0, 0 };
    QTimer m_timer;
    QElapsedTimer m_wall;
    QMetaObject::Connection m_drivenFrames;
    double m_t = 0;
    double m_target = 0;
    double m_value = 0;
    double m_velocity = 0;
    bool m_carryVelocity = false;
    bool m_running = false;
    bool m_frameTimer = true;
};

} // namespace vorn
