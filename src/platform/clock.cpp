/*
 * Provides timers and waiting on two clocks: one backed by QTimer and the system time, the other
 * moved by hand. sleep() uses nothing but createTimer(), so the same waiting code runs on both.
 * The manual clock keeps guarded pointers to the timers it hands out, and its advance() loop fires
 * them one at a time, moving the time to each due moment.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcorosignal.h>

#include <algorithm>
#include <limits>

namespace vorn {

QCoro::Task<> Clock::sleep(Millis duration)
{
    // The timer lives in the coroutine's frame, so it lasts until the wait ends. Neither kind of
    // timer fires inside start(), so the timeout cannot slip by before the co_await.
    std::unique_ptr<ClockTimer> timer = createTimer();
    timer->setSingleShot(true);
    timer->start(duration);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

namespace {

class SystemClockTimer final : public ClockTimer {
public:
    SystemClockTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &SystemClockTimer::onTimer);
    }
    void start(Millis interval) override
    {
        m_interval = std::max(interval, Millis(0));
        m_active = true;
        if (m_interval <= kLongestStep) {
            m_left = Millis(0);
            m_timer.setSingleShot(m_singleShot);
            m_timer.start(m_interval);
            return;
        }
        m_left = m_interval;
        startStep();
    }
    void stop() override
    {
        m_timer.stop();
        m_active = false;
    }
    bool isActive() const override { return m_active; }

private:
    // QTimer holds its interval in an int of milliseconds (about 24.8 days):
    // a longer interval is waited in steps, so it never comes early.
    static constexpr Millis kLongestStep { std::numeric_limits<int>::max() };

    // m_left is what remains after the step now running. An interval of 3000000000 ms waits
    // 2147483647 ms first, which leaves 852516353 ms for the second step.
    void startStep()
    {
        const Millis step = std::min(m_left, kLongestStep);
        m_left -= step;
        m_timer.setSingleShot(true);
        m_timer.start(step);
    }
    void onTimer()
    {
        if (m_interval > kLongestStep) {
            if (m_left > Millis(0)) {
                startStep();
                return;
            }
            if (m_singleShot) {
                // Cleared before timeout() goes out, so a slot that calls start() again leaves the
                // timer active.
                m_active = false;
            } else {
                m_left = m_interval;
                startStep();
            }
        } else if (m_singleShot) {
            m_active = false;
        }
        Q_EMIT timeout();
    }

    QTimer m_timer;
    Millis m_interval { 0 };
    Millis m_left { 0 };
    bool m_active = false;
};

} // namespace

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

std::unique_ptr<ClockTimer> SystemClock::createTimer() { return std::make_unique<SystemClockTimer>(); }

class FakeClockTimer final : public ClockTimer {
public:
    explicit FakeClockTimer(FakeClock* clock)
        : m_clock(clock)
    {
    }
    void start(Millis interval) override
    {
        m_interval = std::max<qint64>(interval.count(), 0);
        // A due time past the end of time is never reached.
        m_due = !m_clock ? 0
            : m_interval > std::numeric_limits<qint64>::max() - m_clock->m_now ? std::numeric_limits<qint64>::max()
                                                                               : m_clock->m_now + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    QPointer<FakeClock> m_clock;
    qint64 m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
};

FakeClock::FakeClock(qint64 startMs, QObject* parent)
    : Clock(parent)
    , m_now(startMs)
{
}

std::unique_ptr<ClockTimer> FakeClock::createTimer()
{
    auto timer = std::make_unique<FakeClockTimer>(this);
    // The caller owns the timer; this entry turns null when the timer is deleted, and a later
    // advance() sweeps it out.
    m_timers.emplace_back(timer.get());
    return timer;
}

int FakeClock::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t && t->m_active; }));
}

QList<qint64> FakeClock::dueTimes() const
{
    QList<qint64> due;
    for (const auto& t : m_timers) {
        if (t && t->m_active)
            due.append(t->m_due);
    }
    std::sort(due.begin(), due.end());
    return due;
}

void FakeClock::advance(Millis by)
{
    const qint64 target = m_now + by.count();
    QCoreApplication::processEvents();
    for (;;) {
        std::erase_if(m_timers, [](const auto& t) { return t.isNull(); });
        FakeClockTimer* next = nullptr;
        for (const auto& t : m_timers) {
            // The strict comparison lets the timer created first win when two are due at the same
            // time.
            if (t->m_active && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t.data();
        }
        if (!next)
            break;
        // After setNow() a due time can lie in the past, and firing it must not turn the time
        // back.
        m_now = std::max(m_now, next->m_due);
        // The state changes before the signal, so a slot can stop or restart the timer. A zero
        // interval repeats after 1 ms, or the loop would never get past the present moment. From
        // 1000, a repeating 300 ms timer under advance(700) fires at 1300 and 1600, and the time
        // ends at 1700.
        if (next->isSingleShot())
            next->m_active = false;
        else
            next->m_due = std::max<qint64>(next->m_interval, 1) > std::numeric_limits<qint64>::max() - m_now
                ? std::numeric_limits<qint64>::max()
                : m_now + std::max<qint64>(next->m_interval, 1);
        QPointer<FakeClockTimer> guard(next);
        Q_EMIT next->timeout();
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

} // namespace vorn
