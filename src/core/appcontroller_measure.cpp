// The controller's side of the latency and speed runs.
#include "core/appcontroller.h"

#include "config/userproxy.h"
#include "measure/engine/latencyprobe.h"
#include "platform/clock.h"
#include "store/settingsstore.h"

#include <QPointer>

namespace vorn {

namespace {

// Results closer together than this reach the screens in one notification.
constexpr Millis kPingNotifyDelay = 150ms;

} // namespace

PingSettings AppController::pingSettings() const
{
    PingSettings settings;
    settings.method = m_settings->pingMethod();
    settings.warm = m_settings->pingWarm();
    settings.targetUrl
        = pingTargetUrl(m_settings->pingTarget(), m_settings->pingCustomUrl(), m_probes->options().endpoints);
    return settings;
}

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
    const PingSettings settings = pingSettings();
    std::unique_ptr<ClockTimer> notifyTimer = m_clock->createTimer();
    notifyTimer->setSingleShot(true);
    QObject::connect(notifyTimer.get(), &ClockTimer::timeout, this, [this] { Q_EMIT changed(); });
    ClockTimer* timer = notifyTimer.get();
    co_await m_probes->measureAll(targets, settings, [this, timer](const Location& location, const PingResult& result) {
        storePingResult(location, result);
        m_pinging.remove(location.name());
        if (!timer->isActive())
            timer->start(kPingNotifyDelay);
    });
    if (!self)
        co_return;
    notifyTimer->stop();
    // Names a single ping added meanwhile go too.
    m_pinging.clear();
    Q_EMIT changed();
}

QCoro::Task<> AppController::pingLocation(Location location)
{
    const QString name = location.name();
    if (m_pinging.contains(name))
        co_return;
    m_pinging.insert(name);
    Q_EMIT changed();
    QPointer self(this);
    const PingResult result = co_await m_probes->measure(location, pingSettings());
    if (!self)
        co_return;
    storePingResult(location, result);
    m_pinging.remove(name);
    Q_EMIT changed();
}

void AppController::storePingResult(const Location& location, const PingResult& result)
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
    // The method as it is set now, not as the run started.
    const QString& name = location.name();
    if (m_settings->pingMethod() == u"speed") {
        m_speeds.insert(name, result.speedMbps);
        m_pings.insert(name, result.speedMbps ? std::optional<int>(0) : std::nullopt);
    } else {
        m_pings.insert(name, result.latencyMs);
    }
}

} // namespace vorn
