// Connecting and disconnecting: from the user's intent to a start or stop
// handed to the tunnel. A start's outcome comes back as status reports.
#include "config/routingstore.h"
#include "config/assembly.h"
#include "config/coreconfigerror.h"
#include "core/appcontroller.h"
#include "store/applog.h"
#include "store/settingsstore.h"
#include "platform/platformflags.h"

#include <QPointer>

namespace vorn {

namespace {

const QString kVpnTag = QStringLiteral("VPN");
const QString kNoPermission = QStringLiteral("Без разрешения на VPN подключиться нельзя");
const QString kPowerButton = QStringLiteral("power button");

// Android releases before 10 cannot route by application.
constexpr int kFirstSdkWithoutAppRouting = 1;
constexpr int kLastSdkWithoutAppRouting = 28;

// The documents per-site rules point to: subscription locations, then user
// proxies; chains are not targets.
LocationLookup locationLookup(const AppController& controller)
{
    QPointer<const AppController> guard(&controller);
    return [guard](const QString& name) -> std::optional<nlohmann::ordered_json> {
        if (!guard)
            return std::nullopt;
        if (const auto found = guard->findLocation(name))
            return found->config();
        return std::nullopt;
    };
}

QString connectLine(const Location& location, const QString& detail)
{
    return QStringLiteral("connect ") + location.name()
        + (location.isUserProxy() ? QStringLiteral(" (proxy)") : QString()) + QStringLiteral(", ") + detail;
}

// A connect that ends before the tunnel has its start also ends the
// location switch it belonged to: the home would show "connecting" while
// the old tunnel runs on.
class SwitchEnd {
public:
    explicit SwitchEnd(AppController* controller)
        : m_controller(controller)
    {
    }
    ~SwitchEnd()
    {
        if (m_handedOver || !m_controller || !m_controller->switchingLocation())
            return;
        m_controller->setSwitchingLocation(false);
        m_controller->notify();
    }
    void handedOver() { m_handedOver = true; }

private:
    QPointer<AppController> m_controller;
    bool m_handedOver = false;
};

void refuseLocation(AppController& controller, const Location& location, const CoreConfigError& error)
{
    // The journal keeps the core's prefix; the user sees the bare reason.
    AppLog::error(kVpnTag, QStringLiteral("unsupported location ") + location.name(), QString::fromUtf8(error.what()));
    controller.setLastError(QStringLiteral("Эта локация пока не поддерживается (") + error.message() + u')');
    controller.setSwitchingLocation(false);
    controller.notify();
}

} // namespace

QCoro::Task<> AppController::connect()
{
    QPointer self(this);
    SwitchEnd end(this);
    const std::optional<Location> location = selectedLocation();
    if (!location)
        co_return;

    const bool allowed = co_await m_vpn->prepare();
    if (!self)
        co_return;
    if (!allowed) {
        m_lastError = kNoPermission;
        m_switchingLocation = false;
        notify();
        co_return;
    }

    if (!PlatformFlags::isAndroid()) {
        end.handedOver();
        co_await connectDesktop(*location);
        co_return;
    }

    // The endpoint becomes the connection's only once the tunnel has the
    // start: a refused configuration leaves the running tunnel's in place.
    const LocalEndpoint endpoint = m_seams.checkEndpoint ? m_seams.checkEndpoint() : LocalEndpoint::randomFree();
    RoutingConfig routing = storedRouting(*m_settings);
    if (m_androidSdk >= kFirstSdkWithoutAppRouting && m_androidSdk <= kLastSdkWithoutAppRouting)
        routing = routing.withApps({});
    const int mtu = m_settings->mtu();
    const std::optional<LanProxySettings> lan = co_await lanProxySettings();
    if (!self)
        co_return;
    QString config;
    try {
        config = buildServiceConfig(*location, routing, endpoint, mtu, lan, locationLookup(*this));
    } catch (const CoreConfigError& error) {
        refuseLocation(*this, *location, error);
        co_return;
    }

    m_lastError.reset();
    const QString splitMode = splitModeName(m_settings->splitMode());
    AppLog::info(kVpnTag, connectLine(*location, QStringLiteral("split=") + splitMode));

    AndroidStart start;
    start.config = config;
    start.server = location->name();
    start.splitMode = splitMode;
    start.splitApps = m_settings->splitApps();
    start.killSwitch = m_settings->killSwitch();
    start.keepAwake = m_settings->keepAwake();
    start.mtu = mtu;
    start.notifSpeed = m_settings->notifSpeed();
    start.notifTime = m_settings->notifTime();
    start.pingMs = m_pings.value(location->name()).value_or(-1);
    start.check = endpoint.serialize();

    m_checkEndpoint = endpoint;
    end.handedOver();
    co_await m_vpn->startAndroid(std::move(start));
}

QCoro::Task<> AppController::connectDesktop(Location location)
{
    SwitchEnd end(this);
    const bool tun = m_settings->desktopTunMode();
    const LocalEndpoint endpoint = m_seams.checkEndpoint ? m_seams.checkEndpoint() : LocalEndpoint::randomFree();
    // The desktop core cannot route by application.
    const RoutingConfig routing = storedRouting(*m_settings).withApps({});
    QString config;
    try {
        config
            = buildDesktopConfig(location, routing, endpoint, locationLookup(*this), tun, m_vpn->desktopProxyPorts());
    } catch (const CoreConfigError& error) {
        refuseLocation(*this, location, error);
        co_return;
    }

    m_lastError.reset();
    AppLog::info(kVpnTag, connectLine(location, tun ? QStringLiteral("tun") : QStringLiteral("system proxy")));

    m_checkEndpoint = endpoint;
    end.handedOver();
    co_await m_vpn->startDesktop(endpoint.serialize(), std::move(config), location.name(), tun);
}

QCoro::Task<> AppController::togglePower()
{
    if (m_vpn->isActive())
        co_await m_vpn->stop(kPowerButton);
    else
        co_await connect();
}

QCoro::Task<> AppController::selectLocation(Location location)
{
    m_settings->setSelectedLocation(location.name());
    notify();
    if (!m_vpn->isActive())
        co_return;
    // The new start replaces the running tunnel; the driver stops the old one.
    m_switchingLocation = true;
    notify();
    co_await connect();
}

QCoro::Task<> AppController::reconnectIfRunning()
{
    if (m_vpn->isActive())
        co_await connect();
}

} // namespace vorn
