// Whether the network reaches the internet while no tunnel is up, and
// whether traffic passes the tunnel while one runs.
#include "core/appcontroller.h"
#include "core/connectivity.h"
#include "base/detached.h"
#include "platform/clock.h"

#include <QPointer>

namespace vorn {

namespace {
const QString kNetTag = QStringLiteral("Net");
}

void AppController::startInternetChecks()
{
    fireAndForget(checkInternetNow(), kNetTag, QStringLiteral("internet check"));
    // Runs for the rest of the process.
    m_internetCheckTimer = m_clock->createTimer();
    connect(m_internetCheckTimer.get(), &ClockTimer::timeout, this,
        [this] { fireAndForget(checkInternetNow(), kNetTag, QStringLiteral("internet check")); });
    m_internetCheckTimer->start(kInternetCheckInterval);
}

QCoro::Task<> AppController::checkInternetNow()
{
    if (m_vpn->status() != VpnStatus::stopped || !m_lifecycle->foreground())
        co_return;
    QPointer self(this);
    const bool ok = co_await checkInternet(m_connectivityCheckUrl, std::nullopt, kInternetCheckTimeout, m_clock);
    if (!self)
        co_return;
    if (m_internetOk != ok) {
        m_internetOk = ok;
        notify();
    }
}

QCoro::Task<> AppController::checkTunnelHealth()
{
    QPointer self(this);
    const int generation = ++m_checkGeneration;
    m_tunnelChecking = true;
    notify();

    // A newer check or a status change takes over by moving the generation on.
    bool ok = false;
    for (int attempt = 0; attempt < kHealthTries && !ok; ++attempt) {
        if (attempt > 0) {
            co_await m_clock->sleep(kHealthRetryDelay);
            if (!self)
                co_return;
        }
        if (m_checkGeneration != generation)
            co_return;
        if (!m_checkEndpoint)
            continue;
        ok = co_await checkInternet(
            m_connectivityCheckUrl, m_checkEndpoint->proxyDirective(), kConnectivityCheckTimeout, m_clock);
        if (!self)
            co_return;
    }
    if (m_checkGeneration != generation)
        co_return;

    m_tunnelChecking = false;
    m_tunnelOk = ok;
    notify();

    // One timer, re-armed: the check may run from its own firing.
    if (!m_tunnelCheckTimer) {
        m_tunnelCheckTimer = m_clock->createTimer();
        m_tunnelCheckTimer->setSingleShot(true);
        connect(m_tunnelCheckTimer.get(), &ClockTimer::timeout, this, [this] {
            if (m_vpn->status() == VpnStatus::running)
                fireAndForget(checkTunnelHealth(), kNetTag, QStringLiteral("tunnel health check"));
        });
    }
    m_tunnelCheckTimer->stop();
    m_tunnelCheckTimer->start(ok ? kHealthRecheckAfterPass : kHealthRecheckAfterFail);
}

} // namespace vorn
