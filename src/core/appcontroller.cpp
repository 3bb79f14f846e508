/*
 * Turns application state, stored settings and tunnel status reports into the signals the screens
 * listen to. Values more than one screen needs are held as members, and setting changes write the
 * store first, refresh those copies and then emit changed(). Work that must not hold up its caller
 * is launched through fireAndForget, while coroutines that touch members after waiting hold a
 * QPointer to notice that the controller has gone. Tunnel health checks are tied to the status by
 * a generation number, which this code and checkTunnelHealth both advance.
 */
#include "core/appcontroller.h"

#include "store/applog.h"
#include "base/detached.h"
#include "measure/engine/latencyprobe.h"
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "service/serviceaccess.h"

#include <QGuiApplication>

namespace vorn {

namespace {
const QString kVpnTag = QStringLiteral("VPN");
}

void AppLifecycle::ensureListening()
{
    // A second connection would run setState twice per state change, emitting resumed() twice for
    // one activation.
    if (m_listening)
        return;
    m_listening = true;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setState(state); });
    }
}

void AppLifecycle::setState(Qt::ApplicationState state)
{
    // Inactive counts as foreground, so Active, Inactive, Active emits resumed() again but never
    // foregroundChanged().
    const bool foreground = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
    // On a return from the background this fires before m_foreground is updated, so a directly
    // connected slot still reads foreground() as false.
    if (state == Qt::ApplicationActive)
        Q_EMIT resumed();
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    Q_EMIT foregroundChanged(foreground);
}

AppController::AppController(std::unique_ptr<KeyValueStore> store, std::unique_ptr<SettingsStore> settings,
    VpnConnection* vpn, ClientInfo client, Clock* clock, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_settings(std::move(settings))
    , m_vpn(vpn)
    , m_client(std::move(client))
    , m_clock(clock)
    , m_lifecycle(new AppLifecycle(this))
{
    // A tunnel object that already has a parent keeps it, but the destructor deletes it all the
    // same.
    if (m_vpn && !m_vpn->parent())
        m_vpn->setParent(this);
    m_exitCountries = m_settings->exitCountries();
    m_hapticsEnabled = m_settings->haptics();
    m_probes = std::make_unique<LatencyProbe>(clock, nullptr);
}

AppController::~AppController()
{
    // The tunnel state goes first: its driver may still report while the
    // settings it was given are alive.
    delete m_vpn;
    m_vpn = nullptr;
}

void AppController::setServiceAccess(std::unique_ptr<ServiceAccess> access) { m_serviceAccess = std::move(access); }

void AppController::setLocations(QList<Location> locations)
{
    m_locations = std::move(locations);
}
void AppController::setProxyLocations(QList<Location> locations)
{
    m_proxyLocations = std::move(locations);
}
void AppController::setChainLocations(QList<Location> locations)
{
    m_chainLocations = std::move(locations);
}

std::optional<AppUpdate> AppController::takePendingUpdate()
{
    auto update = std::move(m_pendingUpdate);
    // Moving out of an optional leaves it engaged, so without the reset hasPendingUpdate() would
    // stay true.
    m_pendingUpdate.reset();
    if (update)
        Q_EMIT pendingUpdateChanged();
    return update;
}

void AppController::setSubscriptionRefreshTimer(std::unique_ptr<ClockTimer> timer)
{
    m_subscriptionRefreshTimer = std::move(timer);
}

void AppController::setTunnelCheckTimer(std::unique_ptr<ClockTimer> timer)
{
    m_tunnelCheckTimer = std::move(timer);
}

void AppController::setShowPerformanceOverlay(bool on)
{
    if (on == m_showPerformanceOverlay)
        return;
    m_showPerformanceOverlay = on;
    Q_EMIT showPerformanceOverlayChanged();
}

void AppController::bumpSettingsRevision()
{
    ++m_settingsRevision;
    Q_EMIT settingsRevisionChanged();
}

QCoro::Task<> AppController::start()
{
    // The controller may be destroyed while the refresh is awaited; the pointer then reads null
    // and no member is touched.
    QPointer self(this);
    m_subscriptionRefreshTimer.reset();
    scheduleSubscriptionRefresh();

    // The stored connection keeps a repeated start() from adding a second listener.
    if (!m_resumeListener) {
        m_resumeListener = connect(m_lifecycle, &AppLifecycle::resumed, this,
            [this] { fireAndForget(autoCheckForUpdate(), QStringLiteral("Update"), QStringLiteral("update check")); });
    }
    loadCrashReportsConsent();
    fireAndForget(autoCheckForUpdate(), QStringLiteral("Update"), QStringLiteral("update check"));

    if (hasSubscriptionUrl()) {
        // With a positive interval each start refreshes, silently if a list is already there. With
        // 0 hours the download happens only when the list is empty.
        if (subscriptionRefreshHours() > 0)
            co_await refreshSubscription(!m_locations.isEmpty());
        else if (m_locations.isEmpty())
            co_await refreshSubscription(false);
        if (!self)
            co_return;
    }

    // Tested after the refresh, so a list that has just arrived is measured too; existing results
    // suppress the automatic run.
    if (m_settings->pingAuto() && !m_locations.isEmpty() && m_pings.isEmpty())
        fireAndForget(pingLocations(), QStringLiteral("Ping"), QStringLiteral("automatic ping"));
}

QCoro::Task<> AppController::changeSetting(std::function<QCoro::Task<>(SettingsStore&)> setter)
{
    QPointer self(this);
    co_await setter(*m_settings);
    if (!self)
        co_return;
    m_hapticsEnabled = m_settings->haptics();
    // The imported values hold from now on, not from the next start.
    scheduleSubscriptionRefresh();
    bumpSettingsRevision();
    Q_EMIT settingsImported();
    Q_EMIT changed();
}

// Nothing is awaited here, so the setter and both signals have run by the time the call returns,
// and no lifetime guard is needed.
QCoro::Task<> AppController::changeSetting(std::function<void(SettingsStore&)> setter)
{
    setter(*m_settings);
    m_hapticsEnabled = m_settings->haptics();
    bumpSettingsRevision();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AppController::setDesktopMode(bool tun)
{
    if (tun == m_settings->desktopTunMode())
        co_return;
    m_settings->setDesktopMode(tun);
    // Announced before the reconnect, so the screens show the new mode while the tunnel is still
    // restarting.
    Q_EMIT changed();
    co_await reconnectIfRunning();
}

QCoro::Task<> AppController::setAdvancedMode(bool on)
{
    m_settings->setAdvancedMode(on);
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AppController::reloadAfterImport()
{
    QPointer self(this);
    co_await loadCachedSubscription();
    if (!self)
        co_return;
    m_hapticsEnabled = m_settings->haptics();
    // The imported values hold from now on, not from the next start.
    scheduleSubscriptionRefresh();
    bumpSettingsRevision();
    Q_EMIT settingsImported();
    Q_EMIT changed();
}

bool AppController::hasSubscriptionUrl() const
{
    const auto url = m_settings->subscriptionUrl();
    return url && !url->trimmed().isEmpty();
}

void AppController::onVpnStatusChanged()
{
    const VpnStatus status = m_vpn->status();
    // The last status starts empty, so the first report always counts as a change. A repeated
    // status skips the log and the state updates but still emits changed().
    if (status != m_lastStatus) {
        m_lastStatus = status;
        const auto& server = m_vpn->serverId();
        const QString suffix = server ? QStringLiteral(" (") + *server + u')' : QString();
        if (status == VpnStatus::error)
            AppLog::error(kVpnTag, QStringLiteral("error") + suffix, m_vpn->error());
        else
            AppLog::info(kVpnTag, vpnStatusName(status) + suffix);

        if (status == VpnStatus::running) {
            m_switchingLocation = false;
            // Must come before the health check, which sends its request through m_checkEndpoint.
            adoptCheckEndpoint();
            fireAndForget(checkTunnelHealth(), kVpnTag, QStringLiteral("tunnel health check"));
        } else {
            if (m_tunnelCheckTimer)
                m_tunnelCheckTimer->stop();
            // Invalidates a check still in flight: one begun as generation 4 finds 5 when it
            // resumes and returns without overwriting the flags cleared below.
            ++m_checkGeneration;
            m_tunnelChecking = false;
            m_tunnelOk = false;
            // Other statuses leave the flag set, so a location switch stays marked through the
            // steps in between.
            if (status == VpnStatus::stopped || status == VpnStatus::error)
                m_switchingLocation = false;
        }
    }
    Q_EMIT changed();
}

void AppController::adoptCheckEndpoint()
{
    const auto parsed = LocalEndpoint::parse(m_vpn->check());
    // Text that does not parse leaves the previous endpoint in place.
    if (!parsed)
        return;
    if (!m_checkEndpoint || m_checkEndpoint->serialize() != parsed->serialize())
        m_checkEndpoint = parsed;
}

} // namespace vorn
