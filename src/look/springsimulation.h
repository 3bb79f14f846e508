#pragma once

#include <QObject>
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

} // namespace vorn
