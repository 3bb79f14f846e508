#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

namespace vorn {

enum class RoutingMode { all, blockedOnly, mobileWhitelist };
enum class RoutingPreset { russia, ads, iran };

QString routingModeName(RoutingMode mode);
std::optional<RoutingMode> routingModeFromName(const QString& name);
// The mode's one-line description in the settings lists.
QString routingModeSummary(RoutingMode mode);
QString routingPresetName(RoutingPreset preset);
std::optional<RoutingPreset> routingPresetFromName(const QString& name);

// Pairs of texts in insertion order; keys are unique.
using TextPairs = QList<std::pair<QString, QString>>;

// Maps a location's name to its configuration document, nothing when unknown.
using LocationLookup = std::function<std::optional<nlohmann::ordered_json>(const QString& name)>;

inline const QString kTargetVpn = QStringLiteral("vpn");
inline const QString kTargetDirect = QStringLiteral("direct");
inline const QString kTargetBlock = QStringLiteral("block");

// "server:" + the location's name.
QString serverTarget(const QString& name);
// The location's name of a "server:" target; nothing for other targets.
std::optional<QString> serverIdOfTarget(const QString& target);

// The entries typed by the user: one per piece of each line; a line that
// starts with "regexp:" is one entry whole.
QStringList parseRuleEntries(const QString& text);
// The Russian reason why the core cannot take the entry, nothing when it can.
std::optional<QString> validateRuleEntry(const QString& entry);
// geoip codes and IPv4 or IPv6 addresses and ranges.
bool isIpEntry(const QString& entry);

// The user's routing model: what goes through the VPN, directly, nowhere or
// through another location. A value: every edit returns a new model.
class RoutingConfig {
public:
    RoutingConfig() = default;

    // Never fails: absent, empty or malformed text gives the default model.
    static RoutingConfig fromJson(const std::optional<QString>& text);
    // Nothing for text that is not a stored model (absent or empty text is the
    // default model, not malformed).
    static std::optional<RoutingConfig> tryFromJson(const std::optional<QString>& text);
    nlohmann::ordered_json toJson() const;
    QString toJsonText() const;

    RoutingMode mode() const { return m_mode; }
    const QList<RoutingPreset>& presets() const { return m_presets; }
    bool hasPreset(RoutingPreset preset) const { return m_presets.contains(preset); }
    const QStringList& proxy() const { return m_proxy; }
    const QStringList& direct() const { return m_direct; }
    const QStringList& block() const { return m_block; }
    const TextPairs& siteServers() const { return m_siteServers; }
    const TextPairs& apps() const { return m_apps; }
    const QString& rest() const { return m_rest; }

    RoutingConfig withMode(RoutingMode mode) const;
    // Repeated presets keep their first place.
    RoutingConfig withPresets(const QList<RoutingPreset>& presets) const;
    RoutingConfig withProxy(const QStringList& entries) const;
    RoutingConfig withDirect(const QStringList& entries) const;
    RoutingConfig withBlock(const QStringList& entries) const;
    RoutingConfig withSiteServers(const TextPairs& siteServers) const;
    RoutingConfig withApps(const TextPairs& apps) const;
    RoutingConfig withRest(const QString& rest) const;

    bool isDefault() const;

    // Takes the entries out of every list and puts them under the target:
    // first in its list, or after the per-site pairs for a location.
    RoutingConfig moveEntries(const QStringList& entries, const QString& target) const;
    RoutingConfig removeEntries(const QStringList& entries) const;
    std::optional<QString> targetOf(const QString& entry) const;
    TextPairs entryTargets() const;
    RoutingConfig setAppTargets(const QStringList& packages, const QString& target) const;
    RoutingConfig removeAppTarget(const QString& package) const;

    QString summary() const;
    int siteCount() const;

    // The document with the model's rules inserted; the given document is
    // not changed, and the default model returns it as it is.
    nlohmann::ordered_json applyTo(
        const nlohmann::ordered_json& document, const QString& locationName, const LocationLookup& lookup = {}) const;

    bool operator==(const RoutingConfig&) const = default;

private:
    template <typename T> RoutingConfig with(T RoutingConfig::*field, T value) const;

    RoutingMode m_mode = RoutingMode::all;
    QList<RoutingPreset> m_presets;
    QStringList m_proxy;
    QStringList m_direct;
    QStringList m_block;
    TextPairs m_siteServers;
    TextPairs m_apps;
    QString m_rest = kTargetVpn;
};

} // namespace vorn
