/*
 * Turns polled byte totals into the rate and volume texts of two readouts. Each state object owns
 * a TrafficPoller for its current controller, starts or stops it as its conditions change, and
 * derives rates from the difference between two successive answers. The strip is told from outside
 * whether it runs and counts bytes from its first sample; the panel reads the status from the VPN
 * connection and shows the totals as they come.
 */
#include "home/trafficreadouts.h"

#include "core/appcontroller.h"
#include "look/locationdisplay.h"
#include "home/trafficpoller.h"

#include <algorithm>

namespace vorn {

namespace {

const QString kDash = QStringLiteral("—");

TrafficPoller* makePoller(AppController* controller, QObject* owner)
{
    // The source may be called after the connection is gone; the guarded pointer then yields no
    // totals instead of a dangling call.
    QPointer<VpnConnection> vpn = controller->vpn();
    return new TrafficPoller(
        controller->clock(),
        [vpn]() -> QCoro::Task<std::optional<TrafficTotals>> {
            if (!vpn)
                co_return std::nullopt;
            co_return co_await vpn->trafficTotals();
        },
        owner);
}

} // namespace

TrafficStripState::TrafficStripState(QObject* parent)
    : QObject(parent)
{
}

TrafficStripState::~TrafficStripState() = default;

void TrafficStripState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    QObject::disconnect(m_foregroundListener);
    // Deleting the poller also silences answers still on their way, as its coroutine checks that
    // it is alive before emitting.
    delete m_poller;
    m_poller = nullptr;
    m_controller = controller;
    if (m_controller) {
        m_poller = makePoller(m_controller, this);
        connect(m_poller, &TrafficPoller::answered, this, &TrafficStripState::apply);
        m_foregroundListener
            = connect(m_controller->lifecycle(), &AppLifecycle::foregroundChanged, this, &TrafficStripState::sync);
    }
    Q_EMIT controllerChanged();
    sync();
}

void TrafficStripState::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
    sync();
}

// Each call starts afresh: polling stops and all samples are dropped, so the texts show dashes
// until new answers arrive and the total counts from zero again, also after a return to the
// foreground.
void TrafficStripState::sync()
{
    if (m_poller)
        m_poller->stop();
    m_baseline.reset();
    m_previous.reset();
    m_downRate.reset();
    m_upRate.reset();
    m_bytes.reset();
    Q_EMIT valuesChanged();
    if (!m_running || !m_poller || !m_controller->lifecycle()->foreground())
        return;
    m_poller->start();
}

// If the first sample is (1000, 200), the total is 0 and the rates stay empty. With (1500, 260)
// next, the rates are 500 and 60 and the total is 560. A difference is a rate per second only
// because the poller asks every second.
void TrafficStripState::apply(TrafficTotals sample)
{
    // An answer that arrives after the tunnel stopped is not shown.
    if (!m_running)
        return;
    if (!m_baseline)
        m_baseline = sample;
    if (m_previous) {
        // Counters that start over would give a negative difference, which is shown as 0.
        m_downRate = std::max<qint64>(sample.first - m_previous->first, 0);
        m_upRate = std::max<qint64>(sample.second - m_previous->second, 0);
    }
    m_bytes = (sample.first - m_baseline->first) + (sample.second - m_baseline->second);
    m_previous = sample;
    Q_EMIT valuesChanged();
}

QString TrafficStripState::downText() const
{
    return m_downRate ? formatRate(*m_downRate) : kDash;
}

QString TrafficStripState::upText() const
{
    return m_upRate ? formatRate(*m_upRate) : kDash;
}

QString TrafficStripState::totalText() const
{
    return m_bytes ? formatBytes(*m_bytes) : kDash;
}

TrafficPanelState::TrafficPanelState(QObject* parent)
    : QObject(parent)
{
}

TrafficPanelState::~TrafficPanelState() = default;

void TrafficPanelState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    for (const auto& listener : std::as_const(m_listeners))
        QObject::disconnect(listener);
    m_listeners.clear();
    delete m_poller;
    m_poller = nullptr;
    m_controller = controller;
    if (m_controller) {
        m_poller = makePoller(m_controller, this);
        connect(m_poller, &TrafficPoller::answered, this, &TrafficPanelState::apply);
        m_listeners << connect(m_controller->vpn(), &VpnConnection::changed, this, &TrafficPanelState::syncPolling)
                    << connect(m_controller->lifecycle(), &AppLifecycle::foregroundChanged, this,
                           &TrafficPanelState::syncPolling);
    }
    Q_EMIT controllerChanged();
    syncPolling();
}

void TrafficPanelState::setWindowVisible(bool visible)
{
    if (m_windowVisible == visible)
        return;
    m_windowVisible = visible;
    Q_EMIT windowVisibleChanged();
    syncPolling();
}

bool TrafficPanelState::running() const
{
    return m_controller && m_controller->vpn()->status() == VpnStatus::running;
}

// While the tunnel runs but the window is hidden or the app is in the background, the last figures
// stay and only polling stops. They go back to 0 once it no longer runs.
void TrafficPanelState::syncPolling()
{
    if (!m_poller)
        return;
    const bool isRunning = running();
    const bool active = isRunning && m_controller->lifecycle()->foreground() && m_windowVisible;
    if (!isRunning) {
        m_lastTotals.reset();
        m_downRate = m_upRate = m_sessionBytes = 0;
    }
    // The connection's changed signal can come while polling is on; starting again then would send
    // an extra request each time.
    if (active && !m_poller->isPolling()) {
        m_poller->start();
    } else if (!active) {
        m_poller->stop();
        // Forgetting the last sample keeps the first rate after a pause from covering the whole
        // pause.
        m_lastTotals.reset();
    }
    Q_EMIT valuesChanged();
}

void TrafficPanelState::apply(TrafficTotals totals)
{
    const std::optional<TrafficTotals> previous = m_lastTotals;
    m_lastTotals = totals;
    m_sessionBytes = totals.first + totals.second;
    if (previous) {
        m_downRate = std::max<qint64>(totals.first - previous->first, 0);
        m_upRate = std::max<qint64>(totals.second - previous->second, 0);
    }
    Q_EMIT valuesChanged();
}

QString TrafficPanelState::downText() const
{
    return running() ? formatRate(m_downRate) : kDash;
}

QString TrafficPanelState::upText() const
{
    return running() ? formatRate(m_upRate) : kDash;
}

QString TrafficPanelState::totalText() const
{
    return running() ? formatBytes(m_sessionBytes) : kDash;
}

} // namespace vorn
