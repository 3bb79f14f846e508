#pragma once

#include "home/homestatus.h"
#include "look/shapemorph.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace vorn {

class Clock;
class ClockTimer;

// The theme roles the orb fills and draws its icon with for a status.
struct OrbRoles {
    QString fill;
    QString icon;
};
OrbRoles orbRoles(HomeStatus status);

// The orb's scale for a press value; springs may overshoot, the orb stays
// between 0.916 and 1.014.
double orbPressScale(double press);

// The phone home's connect control: colours, tap and busy rules, and the
// loader's morph cycler, which lives while the status is busy and is freed
// 500 ms after, once the switch back to the resting form has been drawn.
class StatusOrbState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ statusName WRITE setStatusName NOTIFY statusChanged)
    Q_PROPERTY(bool tappable READ tappable NOTIFY statusChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(bool ring READ ring NOTIFY statusChanged)
    Q_PROPERTY(bool protectedStatus READ protectedStatus NOTIFY statusChanged)
    Q_PROPERTY(QString fillRole READ fillRole NOTIFY statusChanged)
    Q_PROPERTY(QString iconRole READ iconRole NOTIFY statusChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY statusChanged)
    // The loader shown while busy; none at rest.
    Q_PROPERTY(vorn::ShapeMorphAnimation* cycler READ cycler NOTIFY cyclerChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
public:
    static constexpr std::chrono::milliseconds kCyclerDisposeDelay { 500 };

    explicit StatusOrbState(QObject* parent = nullptr);
    ~StatusOrbState() override;

    // The disposal delay runs on this clock (the system clock when none).
    void setClock(Clock* clock) { m_clock = clock; }

    HomeStatus status() const { return m_status; }
    void setStatus(HomeStatus status);
    QString statusName() const { return homeStatusName(m_status); }
    void setStatusName(const QString& name);
    bool tappable() const { return isOrbTappable(m_status); }
    bool busy() const { return isOrbBusy(m_status); }
    bool ring() const { return m_status == HomeStatus::off; }
    bool protectedStatus() const { return m_status == HomeStatus::protected_; }
    QString fillRole() const { return orbRoles(m_status).fill; }
    QString iconRole() const { return orbRoles(m_status).icon; }
    QString accessibleLabel() const { return homeStatusStoredWord(m_status); }
    ShapeMorphAnimation* cycler() const { return m_cycler; }
    // The cycler forgotten but not yet freed.
    ShapeMorphAnimation* retiringCycler() const { return m_retiring; }
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool on);

    Q_INVOKABLE static double pressScale(double press) { return orbPressScale(press); }

    void syncMorphAnimation();

Q_SIGNALS:
    void statusChanged();
    void cyclerChanged();
    void reducedMotionChanged();

private:
    Clock* m_clock = nullptr;
    std::unique_ptr<Clock> m_ownClock;
    HomeStatus m_status = HomeStatus::noServer;
    QPointer<ShapeMorphAnimation> m_cycler;
    QPointer<ShapeMorphAnimation> m_retiring;
    std::unique_ptr<ClockTimer> m_disposeTimer;
    bool m_reducedMotion = false;
};

// The resting orb: the morph from a circle to the nine-sided cookie at a
// progress, turned and scaled about the centre.
class OrbShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress MEMBER m_progress NOTIFY changed)
    Q_PROPERTY(double rotationDegrees MEMBER m_rotation NOTIFY changed)
    Q_PROPERTY(double scaleFactor MEMBER m_scale NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
public:
    explicit OrbShapeItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_progress = 0;
    double m_rotation = 0;
    double m_scale = 1;
    QColor m_color = Qt::black;
};

// The glow behind the protected orb and the thin ring around the off one.
void paintOrbGlow(QPainter& painter, QSizeF size, double strength, bool ring, const QColor& colour, double ringScale);

class OrbGlowPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double strength MEMBER m_strength NOTIFY changed)
    Q_PROPERTY(bool ring MEMBER m_ring NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(double ringScale MEMBER m_ringScale NOTIFY changed)
public:
    explicit OrbGlowPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_strength = 0;
    bool m_ring = false;
    QColor m_color = Qt::black;
    double m_ringScale = 100.0 / 164.0;
};

} // namespace vorn
