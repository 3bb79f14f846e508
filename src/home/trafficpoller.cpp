/*
 * Runs a clock timer whose ticks, and the start itself, each launch a separate coroutine that
 * awaits the source and emits the totals if there are any.
 */
#include "home/trafficpoller.h"

#include "base/detached.h"
#include "platform/clock.h"

#include <QPointer>

namespace vorn {

TrafficPoller::TrafficPoller(Clock* clock, Source source, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_source(std::move(source))
{
}

TrafficPoller::~TrafficPoller() = default;

void TrafficPoller::start()
{
    // The timer is made on the first start and kept, so its timeout is connected once and a
    // restart does not double the polls.
    if (!m_timer) {
        m_timer = m_clock->createTimer();
        connect(m_timer.get(), &ClockTimer::timeout, this, &TrafficPoller::pollOnce);
    }
    m_timer->start(kInterval);
    pollOnce();
}

void TrafficPoller::stop()
{
    if (m_timer)
        m_timer->stop();
}

bool TrafficPoller::isPolling() const
{
    return m_timer && m_timer->isActive();
}

void TrafficPoller::pollOnce()
{
    fireAndForget(poll(), QStringLiteral("VPN"), QStringLiteral("traffic poll"));
}

QCoro::Task<> TrafficPoller::poll()
{
    if (!m_source)
        co_return;
    // The poller can be deleted while the answer is awaited, so it is checked before the signal is
    // emitted.
    QPointer self(this);
    const std::optional<TrafficTotals> totals = co_await m_source();
    if (!self || !totals)
        co_return;
    Q_EMIT answered(*totals);
}

} // namespace vorn
