#pragma once

#include "config/assembly.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vorn {

class Clock;
class PlatformHost;
struct DesktopPaths;

// (received bytes, sent bytes) of the running tunnel.
using TrafficTotals = std::pair<qint64, qint64>;

enum class VpnStatus { stopped, starting, running, stopping, error };

// The bare member name the journal writes ("running").
QString vpnStatusName(VpnStatus status);

// A status map the tunnel state cannot take (a non-text "server", a "since"
// beyond the range of times).
class MalformedStatusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop side of the tunnel: the core manager runs behind it and
// reports every change as a status map.
class DesktopVpnDriver {
public:
    virtual ~DesktopVpnDriver() = default;
    virtual QCoro::Task<> start(QString check, QString config, QString serverId, bool tun) = 0;
    virtual QCoro::Task<> stop(QString reason) = 0;
    virtual QCoro::Task<std::optional<TrafficTotals>> trafficTotals() = 0;
    // The local proxy ports the run listens on; its configuration must use them.
    virtual DesktopProxyPorts proxyPorts() const { return {}; }
    // What the core wrote so far; empty without a core.
    virtual QString coreLogText() const { return {}; }
};

class VpnConnection;

// The desktop core manager as the tunnel's driver, reporting to the
// connection's applyStatus.
std::unique_ptr<DesktopVpnDriver> makeDesktopCoreDriver(VpnConnection& connection, Clock* clock, DesktopPaths paths);

// What the host's VPN service is started with.
struct AndroidStart {
    QString config;
    QString server;
    QString splitMode = QStringLiteral("off");
    QStringList splitApps;
    bool killSwitch = false;
    bool keepAwake = false;
    int mtu = 9000;
    bool notifSpeed = true;
    bool notifTime = true;
    int pingMs = -1;
    std::optional<QString> check;

    // The argument map of the method "start"; check is null when there is none.
    QVariantMap toMap() const;
};

// The tunnel's state as the platform side reports it, and the door through
// which the application stops it. Both drivers report a status map
// {status, server, check, since, error}; applyStatus takes it.
class VpnConnection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the controller")
    Q_PROPERTY(QString status READ statusText NOTIFY changed)
    Q_PROPERTY(QString serverId READ serverIdText NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QDateTime since READ sinceTime NOTIFY changed)
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
public:
    // On Android the host's status events arrive on vorn/vpn/events from the
    // moment of construction; on the desktop the driver reports through
    // applyStatus.
    explicit VpnConnection(PlatformHost* host, QObject* parent = nullptr);
    ~VpnConnection() override;

    // Takes ownership; the driver's reports go to applyStatus.
    void setDesktopDriver(std::unique_ptr<DesktopVpnDriver> driver);
    DesktopVpnDriver* desktopDriver() const { return m_desktop.get(); }
    // The native host's channels, for the features that call it directly.
    PlatformHost* host() const { return m_host; }
    DesktopProxyPorts desktopProxyPorts() const { return m_desktop ? m_desktop->proxyPorts() : DesktopProxyPorts(); }

    VpnStatus status() const { return m_status; }
    const std::optional<QString>& serverId() const { return m_serverId; }
    const std::optional<QDateTime>& since() const { return m_since; }
    const std::optional<QString>& check() const { return m_check; }
    const std::optional<QString>& error() const { return m_error; }
    // Running or starting: what the palette and the power control treat as on.
    bool isActive() const { return m_status == VpnStatus::running || m_status == VpnStatus::starting; }

    // A value that is not a map is ignored. Every map overwrites all five
    // fields and notifies once; a malformed one throws MalformedStatusError
    // and changes nothing.
    void applyStatus(const QVariant& event);

    // Android: asks the host for the VPN permission; the desktop needs none.
    QCoro::Task<bool> prepare();
    // Sets starting, then hands the start to the host; from there on only
    // the host's events change the state. Channel failures reach the caller.
    QCoro::Task<> startAndroid(AndroidStart start);
    QCoro::Task<> startDesktop(std::optional<QString> check, QString config, QString serverId, bool tun);
    // Completes when the driver has been asked to stop; channel failures
    // reach the caller.
    QCoro::Task<> stop(QString reason);
    // The tunnel's byte counters; none when they cannot be read. Never fails.
    QCoro::Task<std::optional<TrafficTotals>> trafficTotals();

    QString statusText() const { return vpnStatusName(m_status); }
    QString serverIdText() const { return m_serverId.value_or(QString()); }
    QString errorText() const { return m_error.value_or(QString()); }
    QDateTime sinceTime() const { return m_since.value_or(QDateTime()); }

Q_SIGNALS:
    void changed();

private:
    PlatformHost* m_host;
    std::unique_ptr<DesktopVpnDriver> m_desktop;
    VpnStatus m_status = VpnStatus::stopped;
    std::optional<QString> m_serverId;
    std::optional<QDateTime> m_since;
    std::optional<QString> m_check;
    std::optional<QString> m_error;
};

} // namespace vorn
