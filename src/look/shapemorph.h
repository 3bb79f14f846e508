#pragma once

#include "look/roundedpolygon.h"
#include "look/shapecatalogue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>

class QQmlEngine;

namespace vorn::shapes {

// The morph between two outlines: both are cut into the same number of
// cubics at matching places along their length (the second one turned so
// that its start lies where the first one's does), and the outline at a
// progress mixes each pair of cubics. At 0 it is the first shape, at 1 the
// second.
class ShapeMorph {
public:
    ShapeMorph(const RoundedPolygon& from, const RoundedPolygon& to);

    std::vector<Cubic> outlineAt(double progress) const;
    size_t size() const { return m_pairs.size(); }

private:
    std::vector<std::pair<Cubic, Cubic>> m_pairs;
};

} // namespace vorn::shapes

namespace vorn {

// Drives the expressive loader: a morph through the seven loader shapes, one
// every 650 ms, while the shape turns steadily once per 4666 ms plus an eased
// quarter turn per morph. The quarter turns count every morph since the start
// (not the index in the cycle), so the rotation runs on without a jump when
// the cycle starts over.
class ShapeMorphAnimation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
    Q_PROPERTY(double morphProgress READ morphProgress NOTIFY changed)
    Q_PROPERTY(double rotationDegrees READ rotationDegrees NOTIFY changed)
    Q_PROPERTY(int shapeIndex READ shapeIndex NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kMorphDuration { 650 };
    static constexpr std::chrono::milliseconds kRotationPeriod { 4666 };
    static constexpr int kShapeCount = 7;

    explicit ShapeMorphAnimation(QObject* parent = nullptr);

    static const std::array<shapes::Shape, kShapeCount>& loaderShapes();
    // Built once per process on first use and shared by every loader.
    static const std::array<shapes::ShapeMorph, kShapeCount>& loaderMorphs();

    bool isRunning() const { return m_timer.isActive(); }
    void setRunning(bool running);
    double elapsed() const { return m_elapsedMs; }
    // Sets the animation's time since its start (tests and paused loaders).
    void setElapsed(double ms);

    double morphProgress() const { return m_progress; }
    double rotationDegrees() const { return m_rotation; }
    int shapeIndex() const { return m_index; }
    const shapes::ShapeMorph& currentMorph() const { return loaderMorphs()[m_index]; }

Q_SIGNALS:
    void changed();
    void runningChanged();

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_wall;
    double m_wallBase = 0;
    double m_elapsedMs = 0;
    double m_progress = 0;
    double m_rotation = 0;
    int m_index = 0;
};

// The platform's accessibility setting that disables animations. Linux has
// none to read, so it stays false unless something sets it.
class MotionPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool animationsDisabled READ animationsDisabled WRITE setAnimationsDisabled NOTIFY changed)
public:
    using QObject::QObject;
    static MotionPreferences* of(QQmlEngine& engine);
    bool animationsDisabled() const { return m_disabled; }
    void setAnimationsDisabled(bool disabled);

Q_SIGNALS:
    void changed();

private:
    bool m_disabled = false;
};

} // namespace vorn
