// The controller's side of the latency and speed runs.
#include "core/appcontroller.h"

#include "config/userproxy.h"
#include "store/settingsstore.h"

#include <QPointer>

namespace vorn {

QCoro::Task<> AppController::pingLocations(std::optional<QList<Location>> locations)
{
    const QList<Location> targets = locations.value_or(m_locations);
    // One run at a time: a second request while one is busy is dropped.
    if (targets.isEmpty() || !m_pinging.isEmpty())
        co_return;
    for (const Location& location : targets)
        m_pinging.insert(location.name());
    Q_EMIT changed();

    QPointer self(this);
    std::exception_ptr failure;
    try {
        if (m_seams.measureLocations)
            co_await m_seams.measureLocations(*this, targets);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_pinging.clear();
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

void AppController::storePingResult(const Location& location, const PingResult& result, const QString& method)
{
    // A user proxy's exit country is keyed by scheme, host and port, so that
    // its credentials are not copied into a second stored key.
    if (location.isUserProxy() && result.exitCountry) {
        const QString key = exitCountryKey(*location.proxyLink());
        if (m_exitCountries.value(key) != *result.exitCountry) {
            QMap<QString, QString> updated = m_exitCountries;
            updated.insert(key, *result.exitCountry);
            m_exitCountries = updated;
            m_settings->setExitCountries(updated);
        }
    }
    const QString& name = location.name();
    if (method == u"speed") {
        m_speeds.insert(name, result.speedMbps);
        if (result.speedMbps)
            m_pings.insert(name, 0);
    } else {
        m_pings.insert(name, result.latencyMs);
    }
    Q_EMIT changed();
}

} // namespace vorn
