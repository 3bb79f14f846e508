#pragma once

#include "platform/clock.h"

#include <QAbstractAnimation>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QVariantAnimation>

#include <chrono>
#include <functional>
#include <memory>

class QQuickWindow;

namespace vorn {
class SpringFrames;
}

namespace vorn::test {

// The animation time of a screen test. Qt Quick's animations, Behaviors and
// Timers and the UI kit's springs run on it as they would on the wall clock,
// and a test skips them ahead to the state they settle in instead of waiting
// for it in real time.
class AnimationClock : public QAnimationDriver {
    Q_OBJECT
public:
    AnimationClock();
    ~AnimationClock() override;

    qint64 elapsed() const override;

    // A clock on the same time for the scene's own timers (a toast's
    // stay), so that they skip along with the animations.
    Clock& uiClock() { return m_uiClock; }

    // Moves every animation on by `time` in frames, running the events and
    // rendering the window's frame after each, as a shown window would.
    void skip(std::chrono::milliseconds time, QQuickWindow* window);

protected:
    void start() override;
    void timerEvent(QTimerEvent* event) override;

private:
    qint64 now() const { return m_wall.elapsed() + m_skipped; }
    void frame();

    QElapsedTimer m_wall;
    qint64 m_skipped = 0;
    qint64 m_startedAt = 0;
    qint64 m_lastFrame = 0;
    QBasicTimer m_timer;
    // Keeps the driver running: with only pauses and Timers running, Qt would
    // wait for them on a timer of its own over the wall clock.
    QVariantAnimation m_keepRunning;
    std::unique_ptr<SpringFrames> m_springs;
    FakeClock m_uiClock;
};

// Installs the process's animation clock (once; it lives as long as the
// application). Call it before the scene is made, so that its springs follow.
AnimationClock& useAnimationClock();

// The scene in the window after `ms` more of animation: skipped ahead on the
// clock when one is installed, waited for in real time otherwise.
void settleAnimations(QQuickWindow* window, int ms);

// Skips animation frames until the condition holds (a transition ended, an
// item stands still), for conditions that only animation time makes true;
// false once both `limitMs` of animation and of real time have passed.
bool settleUntil(QQuickWindow* window, const std::function<bool()>& condition, int limitMs = 5000);

} // namespace vorn::test

// QVERIFY and QCOMPARE after settleUntil() on the condition.
#define VORN_SETTLE_VERIFY(window, expr)                                                                               \
    do {                                                                                                               \
        (void)::vorn::test::settleUntil(window, [&]() -> bool { return bool(expr); });                                 \
        QVERIFY(expr);                                                                                                 \
    } while (false)
#define VORN_SETTLE_COMPARE(window, actual, expected)                                                                  \
    do {                                                                                                               \
        (void)::vorn::test::settleUntil(window, [&]() -> bool { return bool((actual) == (expected)); });               \
        QCOMPARE(actual, expected);                                                                                    \
    } while (false)
