/*
 * Turns the time of an endless animation into a cyclic value that moves in whole steps. The
 * setters for running and paused call sync, which starts, pauses, resumes or stops the animation;
 * its ticks come back through advance, which signals just when a new step is reached.
 */
#include "look/driftclock.h"

#include <algorithm>

namespace vorn {

// Runs without end on the driver's time; the clock turns it into steps.
class DriftClock::Ticks : public QAbstractAnimation {
public:
    explicit Ticks(DriftClock& clock)
        : m_clock(clock)
    {
    }
    // A duration of -1 means undefined, so the animation does not end by itself.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int currentTime) override { m_clock.advance(currentTime); }

private:
    DriftClock& m_clock;
};

DriftClock::DriftClock(QObject* parent)
    : QObject(parent)
    , m_ticks(std::make_unique<Ticks>(*this))
{
}

DriftClock::~DriftClock() = default;

void DriftClock::setDuration(int duration)
{
    // At least 1, because advance divides by it; the step is clamped for the same reason.
    duration = std::max(duration, 1);
    if (duration == m_duration)
        return;
    m_duration = duration;
    Q_EMIT durationChanged();
}

void DriftClock::setStep(int step)
{
    step = std::max(step, 1);
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void DriftClock::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    sync();
    Q_EMIT runningChanged();
}

void DriftClock::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    sync();
    Q_EMIT pausedChanged();
}

void DriftClock::sync()
{
    const QAbstractAnimation::State state = m_ticks->state();
    if (!m_running) {
        m_ticks->stop();
        return;
    }
    if (state == QAbstractAnimation::Stopped) {
        // A new span goes on from the value shown.
        m_origin = qint64(m_value * m_duration);
        // Reset before start(), so that a tick at time 0 counts as no new step.
        m_lastStep = 0;
        m_ticks->start();
    }
    // Comes after the start, since a stopped animation cannot be paused.
    if (m_paused)
        m_ticks->pause();
    else if (m_ticks->state() == QAbstractAnimation::Paused)
        m_ticks->resume();
}

// With a duration of 60000, a step of 50 and an origin of 30000, 1234 ms give step 24 and a value
// of 31200 / 60000 = 0.52.
void DriftClock::advance(int elapsedMs)
{
    const qint64 stepIndex = elapsedMs / m_step;
    if (stepIndex == m_lastStep)
        return;
    m_lastStep = stepIndex;
    m_value = double((m_origin + stepIndex * m_step) % m_duration) / m_duration;
    Q_EMIT valueChanged();
}

} // namespace vorn
