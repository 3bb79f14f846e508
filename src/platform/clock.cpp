#include "platform/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcorosignal.h>

#include <algorithm>

namespace vorn {

QCoro::Task<> Clock::sleep(Millis duration)
{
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
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(Millis interval) override
    {
        m_timer.setSingleShot(m_singleShot);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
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
        m_due = m_clock ? m_clock->m_now + m_interval : 0;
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
    m_timers.emplace_back(timer.get());
    return timer;
}

int FakeClock::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t && t->m_active; }));
}

void FakeClock::advance(Millis by)
{
    const qint64 target = m_now + by.count();
    QCoreApplication::processEvents();
    for (;;) {
        std::erase_if(m_timers, [](const auto& t) { return t.isNull(); });
        FakeClockTimer* next = nullptr;
        for (const auto& t : m_timers) {
            if (t->m_active && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t.data();
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->m_due);
        if (next->isSingleShot())
            next->m_active = false;
        else
            next->m_due = m_now + std::max<qint64>(next->m_interval, 1);
        QPointer<FakeClockTimer> guard(next);
        Q_EMIT next->timeout();
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

} // namespace vorn
