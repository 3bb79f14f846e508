/*
 * Declares a typed front to a key-value store, with the plain settings generated from tables. Each
 * table row names a getter, a setter, a storage key and, for some kinds, a default or a legacy
 * member; the VORN_DECLARE macros turn a row into a pair of member declarations. Settings that
 * need their own type or a special setter are declared by hand after the tables. They sit on one
 * KeyValueStore pointer, with a Clock pointer beside it, both handed in at construction. An
 * optional return tells an absent value from a stored one.
 */
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

namespace vorn {

// Forward declarations are enough because this header uses both types only through pointers and
// references. A source file that calls into either must include its full definition.
class Clock;
class KeyValueStore;

// One three-way value, so exclusion and inclusion cannot both be on.
enum class SplitMode { off, exclude, include };

QString splitModeName(SplitMode mode);

using TextMap = QMap<QString, QString>;
using ChainNames = QList<std::pair<QString, QString>>; // (entry, exit)

// Plain settings: accessor, setter, key, default.
#define VORN_BOOL_SETTINGS(X)                                                                                          \
    X(killSwitch, setKillSwitch, "vorn2_kill_switch", false)                                                           \
    X(keepAwake, setKeepAwake, "vorn2_keep_awake", false)                                                              \
    X(notifTime, setNotifTime, "vorn2_notif_time", true)                                                               \
    X(notifSpeed, setNotifSpeed, "vorn2_notif_speed", true)                                                            \
    X(liveUpdate, setLiveUpdate, "vorn2_live_update", true)                                                            \
    X(lanProxyEnabled, setLanProxyEnabled, "vorn2_lan_proxy", false)                                                   \
    X(subscriptionViaVpn, setSubscriptionViaVpn, "vorn2_sub_via_vpn", false)                                           \
    X(autoUpdate, setAutoUpdate, "vorn2_auto_update", true)                                                            \
    X(pingWarm, setPingWarm, "vorn2_ping_warm", true)                                                                  \
    X(pingAuto, setPingAuto, "vorn2_ping_auto", false)                                                                 \
    X(androidColors, setAndroidColors, "vorn2_android_colors", false)                                                  \
    X(amoled, setAmoled, "vorn2_amoled", false)                                                                        \
    X(themedIcons, setThemedIcons, "vorn2_themed_icons", true)                                                         \
    X(haptics, setHaptics, "vorn2_haptics", true)                                                                      \
    X(locationColumnsEnabled, setLocationColumnsEnabled, "vorn2_location_columns_on", false)                           \
    X(waveByPing, setWaveByPing, "vorn2_wave_by_ping", false)                                                          \
    X(showTime, setShowTime, "vorn2_show_time", true)                                                                  \
    X(showTraffic, setShowTraffic, "vorn2_show_traffic", true)                                                         \
    X(debugMode, setDebugMode, "vorn2_debug_mode", false)

// A row carries a default but no bounds, so nothing in this table limits the range of a port or an
// interval.
#define VORN_INT_SETTINGS(X)                                                                                           \
    X(mtu, setMtu, "vorn2_mtu", 9000)                                                                                  \
    X(socksPort, setSocksPort, "vorn2_socks_port", 2080)                                                               \
    X(httpPort, setHttpPort, "vorn2_http_port", 2081)                                                                  \
    X(updateEveryDays, setUpdateEveryDays, "vorn2_update_every_days", 3)

// These are free texts, not enums, so the compiler does not check their spelling. Code that
// compares pingMethod with "http" has to match the stored word exactly.
#define VORN_TEXT_SETTINGS(X)                                                                                          \
    X(pingMethod, setPingMethod, "vorn2_ping_method", "http")                                                          \
    X(pingTarget, setPingTarget, "vorn2_ping_target", "google")                                                        \
    X(pingCustomUrl, setPingCustomUrl, "vorn2_ping_custom_url", "")                                                    \
    X(locationSort, setLocationSort, "vorn2_location_sort", "none")

// Texts without a default (none while absent).
#define VORN_OPTIONAL_TEXT_SETTINGS(X)                                                                                 \
    X(selectedLocationId, setSelectedLocation, "vorn2_selected_location")                                              \
    X(lanUser, setLanUser, "vorn2_lan_user")                                                                           \
    X(lanPassword, setLanPassword, "vorn2_lan_pass")                                                                   \
    X(subscriptionUrl, setSubscriptionUrl, "vorn2_subscription_url")                                                   \
    X(workingSubscriptionUrl, setWorkingSubscriptionUrl, "vorn2_working_subscription_url")                             \
    X(subscriptionBody, setSubscriptionBody, "vorn2_subscription_body")                                                \
    X(skippedUpdate, setUpdateSkipped, "vorn2_update_skipped")                                                         \
    X(signedBootstrap, setSignedBootstrap, "vorn2_signed_bootstrap")

// Rows have no default column and their getters return a plain QStringList, so an absent key and a
// stored empty list look the same to the caller. Where that difference matters an optional list is
// used, as in checkedServices().
#define VORN_LIST_SETTINGS(X)                                                                                          \
    X(splitApps, setSplitApps, "vorn2_split_apps")                                                                     \
    X(proxies, setProxies, "vorn2_proxies")                                                                            \
    X(hidden, setHidden, "vorn2_hidden")                                                                               \
    X(pinned, setPinned, "vorn2_pinned")                                                                               \
    X(checkedSites, setCheckedSites, "vorn2_checked_sites")

// JSON objects read as a map of texts.
#define VORN_MAP_SETTINGS(X)                                                                                           \
    X(exitCountries, setExitCountries, "vorn2_exit_countries")                                                         \
    X(aliases, setAliases, "vorn2_aliases")                                                                            \
    X(configOverrides, setConfigOverrides, "vorn2_config_overrides")                                                   \
    X(subscriptionHeaders, setSubscriptionHeaders, "vorn2_subscription_headers")

// Booleans that fall back to a member of the legacy map.
#define VORN_LEGACY_BOOL_SETTINGS(X)                                                                                   \
    X(launchAtStartup, setLaunchAtStartup, "vorn2_launch_at_startup", "launchAtStartup", false)                        \
    X(autostartInTray, setAutostartInTray, "vorn2_autostart_in_tray", "autostartInTray", false)                        \
    X(autoconnectOnLaunch, setAutoconnectOnLaunch, "vorn2_autoconnect_on_launch", "autoConnectLastServer", false)      \
    X(minimizeToTray, setMinimizeToTray, "vorn2_minimize_to_tray", "minimizeToTray", true)

// Look texts that fall back to the legacy map on the desktop.
#define VORN_THEME_SETTINGS(X)                                                                                         \
    X(palette, setPalette, "vorn2_palette", "themePresetId", "vorn")                                                   \
    X(themeMode, setThemeMode, "vorn2_theme_mode", "darkTheme", "system")                                              \
    X(font, setFont, "vorn2_font", "fontId", "system")                                                                 \
    X(iconShape, setIconShape, "vorn2_icon_shape", "iconShapeId", "circle")

// The one typed door to the persistent settings. Getters read the in-memory
// copy; setters update it at once and the store persists it right after.
class SettingsStore {
public:
    // Both pointers are borrowed: they are raw members and no destructor is declared, so nothing
    // here deletes them. The store and the clock must outlive this object and any copy of it.
    SettingsStore(KeyValueStore* store, Clock* clock);

    // Hands out the borrowed pointer without giving up or sharing ownership. keyValues()
    // dereferences the same pointer, so it must not be null when that is called.
    KeyValueStore* store() const { return m_store; }

// Declares one getter and setter pair. The key and def arguments are accepted but not used, so
// that rows written for other uses can be expanded here unchanged. The killSwitch row, for
// example, becomes "bool killSwitch() const;" and "void setKillSwitch(bool value);".
#define VORN_DECLARE_PLAIN(getter, setter, key, def, type, argType)                                                    \
    type getter() const;                                                                                               \
    void setter(argType value);
// Each adapter below fits the columns of one table to VORN_DECLARE_PLAIN and supplies the types.
// Scalars are passed to setters by value, strings and containers by const reference.
#define VORN_DECLARE_BOOL(g, s, k, d) VORN_DECLARE_PLAIN(g, s, k, d, bool, bool)
#define VORN_DECLARE_INT(g, s, k, d) VORN_DECLARE_PLAIN(g, s, k, d, int, int)
#define VORN_DECLARE_TEXT(g, s, k, d) VORN_DECLARE_PLAIN(g, s, k, d, QString, const QString&)
// Rows of this kind have three columns, so the default is passed on as an empty macro argument.
// The getter can return none while the setter takes a plain text, so the setter cannot be told to
// forget a value; remove() and clearSubscription() are there for that.
#define VORN_DECLARE_OPTIONAL_TEXT(g, s, k) VORN_DECLARE_PLAIN(g, s, k, , std::optional<QString>, const QString&)
#define VORN_DECLARE_LIST(g, s, k) VORN_DECLARE_PLAIN(g, s, k, , QStringList, const QStringList&)
#define VORN_DECLARE_MAP(g, s, k) VORN_DECLARE_PLAIN(g, s, k, , TextMap, const TextMap&)
// The legacy member l is dropped here, so the declaration is the same as for a plain bool and a
// caller cannot see from the signature that a fallback exists.
#define VORN_DECLARE_LEGACY_BOOL(g, s, k, l, d) VORN_DECLARE_PLAIN(g, s, k, d, bool, bool)
#define VORN_DECLARE_THEME(g, s, k, l, d) VORN_DECLARE_PLAIN(g, s, k, d, QString, const QString&)
    // The adapter must match the column count of its table: a legacy row has five columns and
    // would not compile with a four-column adapter. A new row only declares its pair here; the two
    // methods also need definitions, or their use fails at link time.
    VORN_BOOL_SETTINGS(VORN_DECLARE_BOOL)
    VORN_INT_SETTINGS(VORN_DECLARE_INT)
    VORN_TEXT_SETTINGS(VORN_DECLARE_TEXT)
    VORN_OPTIONAL_TEXT_SETTINGS(VORN_DECLARE_OPTIONAL_TEXT)
    VORN_LIST_SETTINGS(VORN_DECLARE_LIST)
    VORN_MAP_SETTINGS(VORN_DECLARE_MAP)
    VORN_LEGACY_BOOL_SETTINGS(VORN_DECLARE_LEGACY_BOOL)
    VORN_THEME_SETTINGS(VORN_DECLARE_THEME)

    // Desktop connection mode: true for TUN, false for the system proxy.
    bool desktopTunMode() const;
    void setDesktopMode(bool tun);

    SplitMode splitMode() const;
    void setSplitMode(SplitMode mode);

    // Changes whenever the cached subscription body is set or removed.
    quint64 subscriptionBodyRevision() const;

    // The routing document's stored text; the routing model reads it.
    std::optional<QString> routingText() const;
    // Takes JSON already serialized to text, unlike setDomainConfig(), which takes a JSON object.
    void setRoutingText(const QString& json);

    // A list of pairs keeps the order and allows the same entry twice: ("a", "b") and ("a", "c")
    // can stand side by side, which a TextMap keyed by entry could not hold.
    ChainNames chains() const;
    void setChains(const ChainNames& chains);

    TextMap hotkeys() const;
    void setHotkeys(const TextMap& hotkeys);

    // Both readers can return none, so the caller needs its own placement for that case. The
    // ordered JSON type keeps members in the order they were inserted.
    std::optional<nlohmann::ordered_json> windowBounds() const;
    std::optional<QString> windowBoundsText() const;
    void setWindowBounds(const nlohmann::ordered_json& bounds);

    std::optional<nlohmann::ordered_json> domainConfig() const;
    void setDomainConfig(const nlohmann::ordered_json& config);

    std::optional<QDateTime> subscriptionUpdatedAt() const;
    void setSubscriptionUpdatedAt(const QDateTime& at);
    // Hours between subscription refreshes: none while absent, 0 turns it off.
    std::optional<qint64> updateHours() const;
    // None and 0 are different inputs: none stands for no stored interval, 0 for refreshing turned
    // off. Reading with value_or(0) would therefore turn "never set" into "off".
    void setUpdateHours(std::optional<qint64> hours);
    // The last subscription answer: body, headers and the time it came.
    void saveSubscriptionResponse(const QString& body, const TextMap& headers);
    // Forgets the subscription: its link, working link and stored answer.
    void clearSubscription();

    std::optional<QStringList> checkedServices() const; // none means all
    // An empty list is not the same as none: it names no service, while none means all. This
    // setter has no way to be passed none.
    void setCheckedServices(const QStringList& ids);

    // 64 bits are needed because an opaque colour does not fit a signed 32-bit int: 0xFF000000 is
    // 4278190080, above the int maximum of 2147483647.
    std::optional<qint64> customSeed() const; // ARGB
    void setCustomSeed(qint64 argb);
    // A shorthand over the setter generated from the androidColors row, so it takes whatever path
    // that setter takes.
    void disableAndroidColors() { setAndroidColors(false); }

    double uiScale() const;
    void setUiScale(double scale);

    int locationColumns() const;
    void setLocationColumns(int columns);

    bool advancedMode() const;
    void setAdvancedMode(bool on);

    // Asking and recording are separate calls: the const query takes the version and does not mark
    // it, so a caller that has prompted reports it through setUpdatePrompted().
    bool shouldPromptUpdate(const QString& version) const;
    void setUpdatePrompted(const QString& version);

    // Legacy map of the older version; none when absent, undecodable, not an
    // object or lacking the member. Never throws.
    std::optional<nlohmann::ordered_json> legacyValue(const QString& member) const;
    // The parameters follow the columns of a legacy bool row. For minimizeToTray they are
    // "vorn2_minimize_to_tray", "minimizeToTray" and true.
    bool boolWithLegacy(const QString& key, const QString& legacyMember, bool def) const;
    // Returns none rather than a default, which leaves the caller free to go on to the default in
    // its own row.
    std::optional<QString> legacyThemeValue(const QString& member) const;

    // Generic JSON helpers for keys whose reader lives with its feature.
    std::optional<nlohmann::ordered_json> jsonValue(const QString& key) const;
    void setJsonValue(const QString& key, const nlohmann::ordered_json& value);
    // Tells an absent key from one stored with its default. The haptics getter, for instance,
    // answers true in both cases.
    bool contains(const QString& key) const;
    // Once its key is gone, a setting reads as its default, or as none where it has no default. A
    // setting with a legacy member falls back to that member again, so an old value can reappear.
    void remove(const QString& key);

    // Since absence reads as false, a flag should be named for the state that holds after
    // something was done, such as a finished migration.
    bool flag(const QString& key) const; // migration flags and the like; false while absent
    void setFlag(const QString& key, bool value);

    qint64 nowMs() const;

    // The raw store underneath, for readers of keys outside this catalogue
    // (the one-time migrations of the older version's keys).
    KeyValueStore& keyValues() const { return *m_store; }

private:
    // The key is a parameter so that one read and write pair can serve several TextMap settings.
    TextMap readMap(const QString& key) const;
    void writeMap(const QString& key, const TextMap& map);

    // Constness does not reach through the pointer, which is why the const keyValues() can return
    // a store that is open to writing.
    KeyValueStore* m_store;
    Clock* m_clock;
};

} // namespace vorn
