#pragma once

#include <QAbstractAnimation>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace vorn {

using namespace std::chrono_literals;

// The clock of a slow backdrop drift: its value runs from 0 to 1 over
// `duration` and repeats, on the animation driver's time as a looping
// NumberAnimation would, but moves on only once a `step`. A drift of a few
// pixels a second looks the same at 20 steps a second, and every frame not
// asked for is a whole window the renderer does not draw again.
class DriftClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // Paused, the clock keeps its place and goes on from it.
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
public:
    static constexpr std::chrono::milliseconds kDefaultStep = 50ms;

    explicit DriftClock(QObject* parent = nullptr);
    ~DriftClock() override;

    int duration() const { return m_duration; }
    void setDuration(int duration);
    int step() const { return m_step; }
    void setStep(int step);
    bool running() const { return m_running; }
    void setRunning(bool running);
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    double value() const { return m_value; }

Q_SIGNALS:
    void durationChanged();
    void stepChanged();
    void runningChanged();
    void pausedChanged();
    void valueChanged();

private:
    class Ticks;
    void advance(int elapsedMs);
    void sync();

    std::unique_ptr<Ticks> m_ticks;
    int m_duration = 60000;
    int m_step = int(kDefaultStep.count());
    bool m_running = false;
    bool m_paused = false;
    double m_value = 0;
    // Where the running span began, in ms of the cycle.
    qint64 m_origin = 0;
    qint64 m_lastStep = -1;
};

} // namespace vorn
