// The controller's calls into operations that other subsystems provide.
// Each runs the installed seam; without one it does nothing.
#include "core/appcontroller.h"
#include "core/settingsstore.h"

namespace vorn {

QCoro::Task<> AppController::loadCachedSubscription()
{
    if (m_seams.loadCachedSubscription)
        co_await m_seams.loadCachedSubscription(*this);
}

QCoro::Task<> AppController::refreshSubscription(bool silent)
{
    if (m_seams.refreshSubscription)
        co_await m_seams.refreshSubscription(*this, silent);
}

void AppController::scheduleSubscriptionRefresh()
{
    if (m_seams.scheduleSubscriptionRefresh)
        m_seams.scheduleSubscriptionRefresh(*this);
}

int AppController::subscriptionRefreshHours() const
{
    if (const auto hours = m_settings->updateHours())
        return *hours;
    if (const auto& suggested = m_subscriptionInfo.updateIntervalHours)
        return *suggested;
    return 1;
}

QList<Location> AppController::storedSubscriptionLocations() const
{
    if (m_seams.storedSubscriptionLocations)
        return m_seams.storedSubscriptionLocations(*this);
    return {};
}

} // namespace vorn
