/*
 * Replaces Qt's animation driver with one whose time is the wall clock plus whatever a test has
 * skipped. A 16 ms timer and skip() both end in frame(), which hands the same step to Qt's
 * animations, the springs and the UI clock, so the three never drift apart. The settle functions
 * use the clock once useAnimationClock() has made it and otherwise wait in real time.
 */
#include "peers/animationclock.h"

#include "look/springsimulation.h"
#include "peers/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace vorn::test {

namespace {
// One frame of a 60 Hz display, as Qt's own driver ticks.
constexpr std::chrono::milliseconds kFrame(16);
// Null until a test asks for the clock, and again after the application has ended.
AnimationClock* s_clock = nullptr;
} // namespace

AnimationClock::AnimationClock()
    : m_springs(std::make_unique<SpringFrames>())
{
    m_wall.start();
    SpringFrames::setDriven(m_springs.get());
    // Installed before the animation below starts, so that this driver is the one it runs on.
    install();
    m_keepRunning.setStartValue(0.0);
    m_keepRunning.setEndValue(1.0);
    m_keepRunning.setDuration(1000);
    m_keepRunning.setLoopCount(-1);
    m_keepRunning.start();
    m_timer.start(int(kFrame.count()), Qt::PreciseTimer, this);
}

// The static pointer is cleared first, because the springs it refers to are freed with the members
// right after this body.
AnimationClock::~AnimationClock()
{
    m_keepRunning.stop();
    SpringFrames::setDriven(nullptr);
}

qint64 AnimationClock::elapsed() const
{
    return isRunning() ? now() - m_startedAt : 0;
}

void AnimationClock::start()
{
    // Set before the base class marks the driver as running; otherwise elapsed() could briefly
    // count from an earlier start.
    m_startedAt = now();
    QAnimationDriver::start();
}

void AnimationClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        frame();
    else
        QAnimationDriver::timerEvent(event);
}

void AnimationClock::frame()
{
    if (isRunning())
        advance();
    const qint64 time = now();
    // A timer tick and a skipped frame can fall on the same millisecond; springs and timers then
    // get no empty step.
    if (time <= m_lastFrame)
        return;
    const qint64 step = time - m_lastFrame;
    m_lastFrame = time;
    Q_EMIT m_springs->advanced(double(step));
    // With no timer waiting it is enough to move the time, so that a timer started later counts
    // from the right moment.
    if (m_uiClock.activeTimers() > 0)
        m_uiClock.advance(Millis(step));
    else
        m_uiClock.setNow(m_uiClock.nowMs() + step);
}

void AnimationClock::skip(std::chrono::milliseconds time, QQuickWindow* window)
{
    // The last frame may be shorter: 40 ms are skipped as 16, 16 and 8.
    for (qint64 left = time.count(); left > 0; left -= kFrame.count()) {
        m_skipped += std::min(left, qint64(kFrame.count()));
        frame();
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletions alone, so items removed during a transition
        // would pile up without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window && window->isExposed()) {
            // The frame a shown window draws next: items polish (layouts,
            // lists) and the scene syncs, which can start further animations.
            QEvent update(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window, &update);
        }
    }
}

AnimationClock& useAnimationClock()
{
    if (!s_clock) {
        s_clock = new AnimationClock;
        // Runs while the application is being taken down, so the clock's timer does not outlive
        // it.
        qAddPostRoutine([] {
            delete s_clock;
            s_clock = nullptr;
        });
    }
    return *s_clock;
}

void settleAnimations(QQuickWindow* window, int ms)
{
    if (s_clock)
        s_clock->skip(std::chrono::milliseconds(ms), window);
    else
        QTest::qWait(ms);
}

bool settleUntil(QQuickWindow* window, const std::function<bool()>& condition, int limitMs)
{
    if (!s_clock)
        return waitOnEvents(condition, limitMs);
    const QDeadlineTimer deadline(limitMs);
    for (int skipped = 0; !condition(); skipped += int(kFrame.count())) {
        // Both limits must have passed. Skipping 5008 ms takes 313 frames and perhaps far less
        // real time, and a condition may still depend on real work such as loading.
        if (skipped >= limitMs && deadline.hasExpired())
            return false;
        s_clock->skip(kFrame, window);
    }
    return true;
}

} // namespace vorn::test
