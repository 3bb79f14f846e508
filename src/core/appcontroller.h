#pragma once

#include "config/localendpoint.h"
#include "config/location.h"
#include "base/appcontroller_types.h"
#include "measure/engine/pingrules.h"
#include "store/clientinfo.h"
#include "core/connectivity.h"
#include "store/settingsstore.h"
#include "core/vpnconnection.h"
#include "look/looksource.h"
#include "service/subscriptionfetch.h"
#include "service/subscriptionsummary.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class Clock;
class ClockTimer;
class KeyValueStore;
class LatencyProbe;
class ServiceAccess;
class SettingsStore;

using namespace std::chrono_literals;

// The process-wide foreground notifier: true while the application is
// resumed or inactive. resumed() fires on each return to the foreground.
class AppLifecycle : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
public:
    using QObject::QObject;

    bool foreground() const { return m_foreground; }
    // Follows the toolkit's application state from now on; once per process.
    void ensureListening();
    // What the toolkit's state change does; tests drive it directly.
    void setState(Qt::ApplicationState state);

Q_SIGNALS:
    void foregroundChanged(bool foreground);
    void resumed();

private:
    bool m_foreground = true;
    bool m_listening = false;
};

// The one central change notifier: it owns the state more than one screen
// shows and the operations that change it. Every operation that changes its
// state emits changed() once when it is done.
class AppController : public QObject, public LookSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once at start-up")
    Q_PROPERTY(vorn::VpnConnection* vpn READ vpn CONSTANT)
    Q_PROPERTY(vorn::AppLifecycle* lifecycle READ lifecycle CONSTANT)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(bool isPreview READ isPreview NOTIFY changed)
    Q_PROPERTY(int androidSdk READ androidSdk NOTIFY changed)
    Q_PROPERTY(bool isTv READ isTv NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    Q_PROPERTY(bool tunnelChecking READ tunnelChecking NOTIFY changed)
    Q_PROPERTY(bool tunnelOk READ tunnelOk NOTIFY changed)
    Q_PROPERTY(QVariant internetOk READ internetOkValue NOTIFY changed)
    Q_PROPERTY(bool switchingLocation READ switchingLocation NOTIFY changed)
    Q_PROPERTY(QVariant updateProgress READ updateProgressValue NOTIFY changed)
    Q_PROPERTY(bool hasSubscriptionUrl READ hasSubscriptionUrl NOTIFY changed)
    Q_PROPERTY(int locationCount READ locationCount NOTIFY changed)
    Q_PROPERTY(bool pingBusy READ pingBusy NOTIFY changed)
    Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsRevisionChanged)
    Q_PROPERTY(bool showPerformanceOverlay READ showPerformanceOverlay WRITE setShowPerformanceOverlay NOTIFY
            showPerformanceOverlayChanged)
    Q_PROPERTY(bool hasPendingUpdate READ hasPendingUpdate NOTIFY pendingUpdateChanged)
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled NOTIFY changed)
public:
    // Operations that other subsystems provide. Each one left unset does
    // nothing, and nothing that depends on it is reported as done.
    struct Seams {
        std::function<QCoro::Task<>(AppController&)> loadCachedSubscription;
        std::function<QCoro::Task<>(AppController&, bool silent)> refreshSubscription;
        std::function<QCoro::Task<std::optional<AppUpdate>>(QString version, std::optional<QString> proxy)>
            fetchLatestRelease;
        // The check inbound of each connect; a fresh random one when unset.
        std::function<LocalEndpoint()> checkEndpoint;
    };

    static constexpr std::chrono::milliseconds kUpdateCheckInterval = 1h;

    // Takes ownership of the store, the settings and the tunnel state.
    AppController(std::unique_ptr<KeyValueStore> store, std::unique_ptr<SettingsStore> settings, VpnConnection* vpn,
        ClientInfo client, Clock* clock, QObject* parent = nullptr);
    ~AppController() override;

    Seams& seams() { return m_seams; }

    // QObject's connect stays callable beside the tunnel's connect().
    using QObject::connect;

    SettingsStore& settings() const { return *m_settings; }
    const SettingsStore& lookSettings() const override { return *m_settings; }
    PlatformHost* lookHost() const override { return m_vpn ? m_vpn->host() : nullptr; }
    // The service's endpoints, bootstrap and domain configuration; none
    // until the start-up hands them over.
    ServiceAccess* serviceAccess() const { return m_serviceAccess.get(); }
    void setServiceAccess(std::unique_ptr<ServiceAccess> access);
    VpnConnection* vpn() const { return m_vpn; }
    const ClientInfo& client() const { return m_client; }
    Clock* clock() const { return m_clock; }
    AppLifecycle* lifecycle() const { return m_lifecycle; }

    // State.
    const QList<Location>& locations() const { return m_locations; }
    const QList<Location>& proxyLocations() const { return m_proxyLocations; }
    const QList<Location>& chainLocations() const { return m_chainLocations; }
    void setLocations(QList<Location> locations);
    void setProxyLocations(QList<Location> locations);
    void setChainLocations(QList<Location> locations);
    int locationCount() const { return int(m_locations.size()); }

    const SubscriptionUsage& subscriptionInfo() const { return m_subscriptionInfo; }
    void setSubscriptionInfo(SubscriptionUsage usage) { m_subscriptionInfo = std::move(usage); }

    const QHash<QString, std::optional<int>>& pings() const { return m_pings; }
    const QHash<QString, std::optional<double>>& speeds() const { return m_speeds; }
    const QSet<QString>& pinging() const { return m_pinging; }
    QHash<QString, std::optional<int>>& pingsRef() { return m_pings; }
    QHash<QString, std::optional<double>>& speedsRef() { return m_speeds; }
    bool pingBusy() const { return !m_pinging.isEmpty(); }

    bool refreshing() const { return m_refreshing; }
    void setRefreshing(bool on) { m_refreshing = on; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> text) { m_lastError = std::move(text); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }

    QString version() const { return m_version; }
    void setVersion(QString version) { m_version = std::move(version); }
    bool isPreview() const { return m_isPreview; }
    void setPreview(bool preview) { m_isPreview = preview; }
    int androidSdk() const { return m_androidSdk; }
    void setAndroidSdk(int sdk) { m_androidSdk = sdk; }
    bool isTv() const { return m_isTv; }
    void setTv(bool tv) { m_isTv = tv; }

    const std::optional<AppUpdate>& latestRelease() const { return m_latestRelease; }
    const std::optional<double>& updateProgress() const { return m_updateProgress; }
    void setUpdateProgress(std::optional<double> progress) { m_updateProgress = progress; }
    QVariant updateProgressValue() const { return m_updateProgress ? QVariant(*m_updateProgress) : QVariant(); }
    const std::optional<QDateTime>& lastUpdateCheck() const { return m_lastUpdateCheck; }
    const std::optional<AppUpdate>& pendingUpdate() const { return m_pendingUpdate; }
    bool hasPendingUpdate() const { return m_pendingUpdate.has_value(); }
    // The shell takes the offered update and clears it.
    std::optional<AppUpdate> takePendingUpdate();

    ClockTimer* subscriptionRefreshTimer() const { return m_subscriptionRefreshTimer.get(); }
    void setSubscriptionRefreshTimer(std::unique_ptr<ClockTimer> timer);
    ClockTimer* tunnelCheckTimer() const { return m_tunnelCheckTimer.get(); }
    void setTunnelCheckTimer(std::unique_ptr<ClockTimer> timer);

    int settingsRevision() const { return m_settingsRevision; }
    bool showPerformanceOverlay() const { return m_showPerformanceOverlay; }
    void setShowPerformanceOverlay(bool on);
    bool hapticsEnabled() const { return m_hapticsEnabled; }
    void setHapticsEnabled(bool on) { m_hapticsEnabled = on; }

    bool tunnelChecking() const { return m_tunnelChecking; }
    void setTunnelChecking(bool on) { m_tunnelChecking = on; }
    bool tunnelOk() const { return m_tunnelOk; }
    void setTunnelOk(bool ok) { m_tunnelOk = ok; }
    const std::optional<bool>& internetOk() const { return m_internetOk; }
    void setInternetOk(std::optional<bool> ok) { m_internetOk = ok; }
    QVariant internetOkValue() const { return m_internetOk ? QVariant(*m_internetOk) : QVariant(); }
    bool switchingLocation() const { return m_switchingLocation; }
    void setSwitchingLocation(bool on) { m_switchingLocation = on; }
    const std::optional<VpnStatus>& lastStatus() const { return m_lastStatus; }
    const std::optional<LocalEndpoint>& checkEndpoint() const { return m_checkEndpoint; }
    void setCheckEndpoint(std::optional<LocalEndpoint> endpoint) { m_checkEndpoint = std::move(endpoint); }
    int checkGeneration() const { return m_checkGeneration; }
    int nextCheckGeneration() { return ++m_checkGeneration; }

    // Exit countries of the user's proxies by their stored link.
    const QMap<QString, QString>& exitCountries() const { return m_exitCountries; }

    // Core operations.
    QCoro::Task<> start();
    QCoro::Task<> changeSetting(std::function<QCoro::Task<>(SettingsStore&)> setter);
    QCoro::Task<> changeSetting(std::function<void(SettingsStore&)> setter);
    QCoro::Task<> setDesktopMode(bool tun);
    QCoro::Task<> setAdvancedMode(bool on);
    QCoro::Task<> reloadAfterImport();
    bool hasSubscriptionUrl() const;
    void onVpnStatusChanged();
    void adoptCheckEndpoint();
    // Emits changed(); for feature operations that end a change.
    void notify() { Q_EMIT changed(); }

    // The subscription. The refresh and the reload of the stored answer run
    // their seam instead when one is set (tests stand in for them).
    QCoro::Task<> loadCachedSubscription();
    QCoro::Task<> refreshSubscription(bool silent = false);
    void scheduleSubscriptionRefresh();
    qint64 subscriptionRefreshHours() const;
    QCoro::Task<> setSubscriptionRefreshHours(int hours);
    QList<Location> storedSubscriptionLocations() const;
    QCoro::Task<SubscriptionAnswer> downloadSubscription(QString link, std::optional<QString> proxy = std::nullopt);
    QCoro::Task<> addSubscription(QString link); // throws SubscriptionError for a link the service refuses
    // The Russian reason the new link was not taken, or none.
    QCoro::Task<std::optional<QString>> changeSubscriptionLink(QString text);
    QCoro::Task<> removeSubscription();
    std::optional<SubscriptionSummary> subscriptionSummary();
    // A deep link: the message to show (none: nothing to show) and whether
    // the shell goes to its first tab.
    struct LinkOutcome {
        std::optional<QString> message;
        bool selectFirstTab = false;
    };
    QCoro::Task<LinkOutcome> openLink(QString text);
    // The desktop paste of the clipboard's text: the toast to show, or none.
    QCoro::Task<std::optional<QString>> pasteSubscription(QString clipboardText);

    // Connecting and disconnecting. A start's result arrives later as the
    // tunnel's status reports.
    QCoro::Task<> connect();
    QCoro::Task<> connectDesktop(Location location);
    QCoro::Task<> togglePower();
    QCoro::Task<> selectLocation(Location location);
    QCoro::Task<> reconnectIfRunning();

    // Connectivity: the internet check while stopped, the tunnel health
    // check through the connection's check inbound while running.
    void startInternetChecks();
    QCoro::Task<> checkInternetNow();
    QCoro::Task<> checkTunnelHealth();
    const QUrl& connectivityCheckUrl() const { return m_connectivityCheckUrl; }
    void setConnectivityCheckUrl(QUrl url) { m_connectivityCheckUrl = std::move(url); }

    // The user's own proxies as locations.
    void rebuildProxyLocations();
    void rebuildChains();
    QCoro::Task<> addProxies(QStringList links); // throws FormatError with the Russian reason
    QCoro::Task<> removeProxy(Location location);
    std::optional<QString> exitCountryOf(const Location& location) const;

    // Android LAN sharing and split tunnelling.
    QCoro::Task<std::optional<LanProxySettings>> lanProxySettings();
    QCoro::Task<> saveSplitTunnelling(SplitMode mode, QStringList packages);

    // Locations model: the visible subscription list, the selection, pins,
    // aliases, configuration overrides and the chains store.
    QList<Location> allLocations() const;
    // Subscription and user-proxy locations only: what routing targets name.
    std::optional<Location> findLocation(const QString& name) const;
    // Whatever the user picks or measures by name, chains included.
    std::optional<Location> findAnyLocation(const QString& name) const;
    std::optional<Location> selectedLocation() const;
    bool isPinned(const Location& location) const;
    QList<Location> buildVisibleLocations(const QList<Location>& parsed) const;
    QCoro::Task<> togglePinned(Location location);
    QCoro::Task<> setAlias(Location location, QString alias);
    // Validated first with the builder of the platform this runs on; a
    // CoreConfigError propagates and nothing is stored.
    QCoro::Task<> saveConfigOverride(Location location, std::optional<nlohmann::ordered_json> document);
    QCoro::Task<Location> saveChain(Location entry, Location exit);
    QCoro::Task<Location> changeChain(Location chain, Location entry, Location exit);
    QCoro::Task<> removeChain(Location chain);

    // Measurement side.
    // The probes, their endpoints and limits; tests point them at loopback.
    LatencyProbe& probes() const { return *m_probes; }
    PingSettings pingSettings() const;
    QCoro::Task<> pingLocations(std::optional<QList<Location>> locations = std::nullopt);
    QCoro::Task<> pingLocation(Location location);
    // Records one result without notifying; the caller notifies.
    void storePingResult(const Location& location, const PingResult& result);

    // Update side.
    QCoro::Task<std::optional<AppUpdate>> checkForUpdate();
    QCoro::Task<> autoCheckForUpdate();
    // Downloads and installs the latest release; a failure ends in lastError
    // and is also the result, so a caller tells its own from an older one.
    QCoro::Task<std::optional<QString>> downloadUpdate();
    void skipUpdateVersion(const QString& version);
    void setAutoUpdate(bool enabled);
    // The proxy directive for the application's own requests through the
    // running tunnel; none while it is not running.
    std::optional<QString> tunnelProxyDirective() const;

    // Crash-report consent, read once from vorn_crash_reports_consent.
    void loadCrashReportsConsent();
    void setCrashReportsConsent(bool consent);
    std::optional<bool> crashReportsConsent() const { return m_crashReportsConsent; }

    // The anonymous install identifier: 32 lower-case hexadecimal digits.
    QString installId();

Q_SIGNALS:
    void changed();
    void settingsRevisionChanged();
    // The stored settings were replaced (a backup import): whatever was
    // set up from them at start follows them now.
    void settingsImported();
    void showPerformanceOverlayChanged();
    void pendingUpdateChanged();

private:
    void bumpSettingsRevision();
    QCoro::Task<bool> isAllowedSubscriptionUrl(QString link);
    QCoro::Task<std::optional<QString>> takeSubscriptionLink(QString link);

    Seams m_seams;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ServiceAccess> m_serviceAccess; // uses the settings: declared after them
    VpnConnection* m_vpn;
    ClientInfo m_client;
    Clock* m_clock;
    AppLifecycle* m_lifecycle;

    // The stored body's locations, parsed once per change of the body: pins,
    // aliases and hiding rebuild the list from it.
    struct StoredBody {
        quint64 revision = 0;
        bool present = false;
        std::optional<QList<Location>> locations; // none when the body does not parse
    };
    const StoredBody& storedBody() const;
    mutable std::optional<StoredBody> m_storedBody;

    QList<Location> m_locations;
    QList<Location> m_proxyLocations;
    QList<Location> m_chainLocations;
    SubscriptionUsage m_subscriptionInfo;
    QHash<QString, std::optional<int>> m_pings;
    QSet<QString> m_pinging;
    bool m_refreshing = false;
    std::optional<QString> m_lastError;
    QString m_version;
    std::optional<AppUpdate> m_latestRelease;
    std::optional<double> m_updateProgress;
    std::unique_ptr<ClockTimer> m_subscriptionRefreshTimer;
    bool m_isPreview = false;
    int m_androidSdk = 0;
    bool m_isTv = false;
    int m_settingsRevision = 0;
    QMetaObject::Connection m_resumeListener;
    std::optional<QDateTime> m_lastUpdateCheck;
    bool m_showPerformanceOverlay = false;
    std::optional<AppUpdate> m_pendingUpdate;
    QHash<QString, std::optional<double>> m_speeds;
    bool m_tunnelChecking = false;
    bool m_tunnelOk = false;
    std::optional<bool> m_internetOk;
    bool m_switchingLocation = false;
    std::optional<VpnStatus> m_lastStatus;
    std::optional<LocalEndpoint> m_checkEndpoint;
    int m_checkGeneration = 0;
    std::unique_ptr<ClockTimer> m_tunnelCheckTimer;
    std::unique_ptr<ClockTimer> m_internetCheckTimer;
    QUrl m_connectivityCheckUrl { QString::fromLatin1(kDefaultConnectivityCheckUrl) };

    bool m_hapticsEnabled = true;
    QMap<QString, QString> m_exitCountries;
    std::unique_ptr<LatencyProbe> m_probes;
    std::optional<bool> m_crashReportsConsent;
    bool m_crashReportsLoaded = false;
    std::optional<QString> m_installId;
};

} // namespace vorn
