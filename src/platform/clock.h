#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

using Millis = std::chrono::milliseconds;

// A timer made by a Clock. It fires timeout() once per interval while active;
// a single-shot timer stops after the first firing.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(Millis interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool m_singleShot = false;
};

// The source of "now" and of timers, injected so that tests can run the
// application's timings without waiting for them.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 nowMs() const = 0; // Unix epoch milliseconds
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    // Completes after the given time has passed on this clock.
    QCoro::Task<> sleep(Millis duration);
};

class SystemClock final : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 nowMs() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};

class FakeClockTimer;

// Time moves only when advance() is called; due timers fire in time order.
class FakeClock final : public Clock {
    Q_OBJECT
public:
    explicit FakeClock(qint64 startMs = 1'767'225'600'000, QObject* parent = nullptr); // 2026-01-01 UTC
    qint64 nowMs() const override { return m_now; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void setNow(qint64 ms) { m_now = ms; }
    // Moves time forward, firing every timer that falls due on the way and
    // letting the event loop deliver what each firing posts.
    void advance(Millis by);
    int activeTimers() const;
    // When each active timer falls due next, earliest first.
    QList<qint64> dueTimes() const;

private:
    friend class FakeClockTimer;
    qint64 m_now;
    std::vector<QPointer<FakeClockTimer>> m_timers;
};

} // namespace vorn
