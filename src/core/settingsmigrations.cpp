/*
 * Carries the values of legacy keys over into the current settings, through three entry points
 * with flags of their own. Each sets its flag at the end, so a finished migration is not repeated
 * and an interrupted one starts again. Values that the current settings already hold are kept.
 * Routing has two legacy forms, a list of routes and a set of plain rule texts; both are turned
 * into a RoutingConfig and pass through the same normalization before they are stored as text.
 */
#include "core/settingsmigrations.h"

#include "platform/outsidejson.h"
#include "store/settingsstore.h"

#include "config/routingconfig.h"
#include "config/routingrules.h"
#include "config/userproxy.h"
#include "platform/keyvaluestore.h"

#include <algorithm>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const QString kMigrated = QStringLiteral("vorn2_migrated");
const QString kProxiesMigrated = QStringLiteral("vorn2_proxies_migrated");
const QString kRoutingMigrated = QStringLiteral("vorn2_routing_migrated");
// Kept apart from the routing flag: settings that carry only that one still get a pass over the
// legacy routes in migrateRoutingSettings().
const QString kRoutesMigrated = QStringLiteral("vorn2_routes_migrated");

// Throws when the value is not a string, so the callers test is_string() first.
QString text(const json& value) { return QString::fromStdString(value.get<std::string>()); }

bool isNonEmptyText(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get<std::string>().empty();
}

// The subscription link of the first legacy entry that has an http(s) one.
std::optional<QString> legacySubscriptionUrl(const SettingsStore& settings)
{
    const auto list = settings.jsonValue(QStringLiteral("vorn_subscriptions"));
    if (!list || !list->is_array())
        return std::nullopt;
    for (const json& entry : *list) {
        if (!entry.is_object())
            continue;
        const auto url = entry.find("url");
        if (url != entry.end() && url->is_string() && text(*url).startsWith(QStringLiteral("http")))
            return text(*url);
    }
    return std::nullopt;
}

// Finds the name for a legacy server id: the customName if it is filled, else the remarks inside a
// JSON configuration. An entry that offers neither does not end the search, so a later one with
// the same id can still give the name.
std::optional<QString> legacyServerName(const SettingsStore& settings, const QString& id)
{
    const auto list = settings.jsonValue(QStringLiteral("vorn_servers_v2"));
    if (!list || !list->is_array())
        return std::nullopt;
    try {
        for (const json& server : *list) {
            if (!server.is_object())
                continue;
            const auto sid = server.find("id");
            if (sid == server.end() || !sid->is_string() || text(*sid) != id)
                continue;
            if (isNonEmptyText(server, "customName"))
                return text(server["customName"]);
            const auto config = server.find("config");
            if (config == server.end() || !config->is_string())
                continue;
            const QString raw = text(*config);
            if (!raw.trimmed().startsWith(u'{'))
                continue;
            // Text that opens like JSON but does not parse ends the search, unlike a configuration
            // in another form, which is skipped above.
            const std::optional<json> doc = parseOutsideJson(raw.toStdString());
            if (!doc)
                break;
            if (doc->is_object() && isNonEmptyText(*doc, "remarks"))
                return text(doc->at("remarks"));
        }
    } catch (const std::exception&) {
        // A broken entry ends the walk.
    }
    return std::nullopt;
}

// A path or a Windows program name becomes its bare file name in lower case.
QString normalizeAppId(const QString& raw)
{
    const QString id = raw.trimmed();
    if (!id.contains(u'\\') && !id.contains(u'/') && !id.toLower().endsWith(QStringLiteral(".exe")))
        return id;
    // With no separator the cut is -1 and the whole name stays. So C:\Apps\Foo.EXE and Foo.exe
    // both become foo.exe, while an id such as org.example.App has already been returned with its
    // case kept.
    const qsizetype cut = std::max(id.lastIndexOf(u'\\'), id.lastIndexOf(u'/'));
    return id.mid(cut + 1).toLower();
}

// A string comes without its quotes, any other value as its JSON text: true becomes "true", 5
// becomes "5".
QString jsonAsText(const json& value) { return value.is_string() ? text(value) : QString::fromStdString(value.dump()); }

// A missing key and a JSON null both give an empty text, so callers can compare or parse the
// result without a test of their own.
QString memberText(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? QString() : jsonAsText(*it);
}

// Replaces legacy entries that stand for a preset or a mode by that preset or mode, and takes them
// out of the lists so they do not count twice. A direct list of geosite:category-ru and
// example.com becomes example.com alone plus the russia preset. Other entries pass through as they
// are.
RoutingConfig normalizeLegacyRouting(const RoutingConfig& routing, const std::optional<json>& finalTarget)
{
    QStringList proxy = routing.proxy();
    QStringList direct = routing.direct();
    QStringList block = routing.block();
    QList<RoutingPreset> presets = routing.presets();
    RoutingMode mode = routing.mode();
    const auto addPreset = [&](RoutingPreset p) {
        if (!presets.contains(p))
            presets << p;
    };
    if (direct.removeAll(QStringLiteral("geosite:category-ru")) > 0)
        addPreset(RoutingPreset::russia);
    // Both entries are needed for the preset; one alone stays in the list as an ordinary rule.
    if (direct.contains(QStringLiteral("geosite:ir")) && direct.contains(QStringLiteral("geoip:ir"))) {
        direct.removeAll(QStringLiteral("geosite:ir"));
        direct.removeAll(QStringLiteral("geoip:ir"));
        addPreset(RoutingPreset::iran);
    }
    if (block.removeAll(QStringLiteral("geosite:category-ads-all")) > 0) {
        addPreset(RoutingPreset::ads);
        // The preset's domain entries are looked up in the block list without their
        // seven-character prefix: domain:ads.example removes ads.example.
        for (const QString& entry : adsPresetEntries())
            if (entry.startsWith(QStringLiteral("domain:")))
                block.removeAll(entry.mid(7));
    }
    // This mode is not final: the refilter step below replaces it when its pair is present and the
    // final target is direct.
    if (direct.removeAll(QStringLiteral("geosite:ru-whitelist")) > 0)
        mode = RoutingMode::mobileWhitelist;
    const bool finalDirect = finalTarget && *finalTarget == "direct";
    // The pair leaves the proxy list in either case, but only a direct final target changes the
    // mode to blockedOnly.
    if (proxy.contains(QStringLiteral("geosite:refilter")) && proxy.contains(QStringLiteral("geoip:refilter"))) {
        proxy.removeAll(QStringLiteral("geosite:refilter"));
        proxy.removeAll(QStringLiteral("geoip:refilter"));
        if (finalDirect)
            mode = RoutingMode::blockedOnly;
    }
    QString rest = routing.rest();
    // The final target sets the rest only in the mode that covers all traffic; in the other modes
    // the rest keeps its earlier value. A final target that is neither "direct" nor "block"
    // changes nothing.
    if (mode == RoutingMode::all && finalDirect)
        rest = kTargetDirect;
    else if (mode == RoutingMode::all && finalTarget && *finalTarget == "block")
        rest = kTargetBlock;
    return routing.withProxy(proxy).withDirect(direct).withBlock(block).withPresets(presets).withMode(mode).withRest(
        rest);
}

// Reads the plain form, three rule texts and a final target in one object. A missing text gives an
// empty list, and none is returned only when the object itself is absent or of another type.
std::optional<RoutingConfig> legacyRules(const SettingsStore& settings)
{
    const auto doc = settings.jsonValue(QStringLiteral("vorn_settings"));
    if (!doc || !doc->is_object())
        return std::nullopt;
    const RoutingConfig routing = RoutingConfig()
                                      .withProxy(parseRuleEntries(memberText(*doc, "proxyRules")))
                                      .withDirect(parseRuleEntries(memberText(*doc, "directRules")))
                                      .withBlock(parseRuleEntries(memberText(*doc, "blockedRules")));
    const auto it = doc->find("finalOutbound");
    return normalizeLegacyRouting(routing, it == doc->end() ? std::nullopt : std::optional<json>(*it));
}

// Unknown or missing targets fall back to the VPN, and so does a server whose id leads to no name,
// because a server target is stored by name.
QString legacyRouteTarget(const SettingsStore& settings, const json& route)
{
    const QString target = memberText(route, "target");
    if (target == u"direct")
        return kTargetDirect;
    if (target == u"block")
        return kTargetBlock;
    if (target == u"server") {
        if (const auto name = legacyServerName(settings, memberText(route, "server")))
            return serverTarget(*name);
    }
    return kTargetVpn;
}

// Folds the route list into one configuration, route by route. Presets, the mode and the rest are
// gathered beside it and merged in after normalization, since they can override what normalization
// finds. Gives none when the list is absent or an entry throws.
std::optional<RoutingConfig> legacyRoutes(const SettingsStore& settings)
{
    const auto list = settings.jsonValue(QStringLiteral("vorn_routes"));
    if (!list || !list->is_array())
        return std::nullopt;
    try {
        RoutingConfig routing;
        QList<RoutingPreset> presets;
        std::optional<RoutingMode> modeOverride;
        std::optional<QString> restOverride;
        for (const json& route : *list) {
            // Only a literal false switches a route off; a missing "enabled" counts as true.
            if (!route.is_object() || route.value("enabled", json(true)) == false)
                continue;
            const QString target = legacyRouteTarget(settings, route);
            QStringList apps;
            if (const auto it = route.find("apps"); it != route.end() && it->is_array()) {
                for (const json& app : *it) {
                    const QString id = normalizeAppId(jsonAsText(app));
                    if (!id.isEmpty())
                        apps << id;
                }
            }
            const QString content = memberText(route, "content");
            if (content == u"allTraffic") {
                // With apps the route binds those apps to the target; without them it sets the
                // rest for everything. A server target is not taken as the rest, and of several
                // such routes the last one counts.
                if (!apps.isEmpty())
                    routing = routing.setAppTargets(apps, target);
                else if (!target.startsWith(QStringLiteral("server:")))
                    restOverride = target;
                continue;
            }
            // From here on a route with apps is left out: its limit to those apps would be lost,
            // and its preset or sites would apply to all traffic.
            if (!apps.isEmpty())
                continue;
            if (content == u"preset") {
                const QString preset = memberText(route, "preset");
                const auto add = [&](RoutingPreset p) {
                    if (!presets.contains(p))
                        presets << p;
                };
                if (preset == u"ru")
                    add(RoutingPreset::russia);
                else if (preset == u"ir")
                    add(RoutingPreset::iran);
                else if (preset == u"ads")
                    add(RoutingPreset::ads);
                else if (preset == u"refilter")
                    modeOverride = RoutingMode::blockedOnly;
                else if (preset == u"whitelist")
                    modeOverride = RoutingMode::mobileWhitelist;
                continue;
            }
            const QStringList entries = parseRuleEntries(memberText(route, "sites"));
            if (!entries.isEmpty())
                routing = routing.moveEntries(entries, target);
        }
        // The route list has no final target of its own, so it is read from a separate legacy
        // value.
        const RoutingConfig normalized = normalizeLegacyRouting(routing, settings.legacyValue(QStringLiteral("finalOutbound")));
        QList<RoutingPreset> allPresets = normalized.presets();
        for (RoutingPreset p : presets)
            if (!allPresets.contains(p))
                allPresets << p;
        const RoutingMode mode = modeOverride.value_or(normalized.mode());
        // The rest from an allTraffic route counts only while no preset route chose a mode and
        // normalization left the mode at all. An allTraffic route to direct alone gives a direct
        // rest; next to a refilter route the normalized rest stays.
        const QString rest = !modeOverride && normalized.mode() == RoutingMode::all && restOverride ? *restOverride
                                                                                                   : normalized.rest();
        return normalized.withPresets(allPresets).withMode(mode).withRest(rest);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void migrateLegacySettings(SettingsStore& settings)
{
    KeyValueStore& raw = settings.keyValues();
    if (settings.flag(kMigrated))
        return;
    if (!settings.subscriptionUrl()) {
        if (const auto url = legacySubscriptionUrl(settings))
            settings.setSubscriptionUrl(*url);
    }
    // The selection is stored by name, so the legacy id has to be translated first. An id without
    // a name leaves the selection unset.
    if (!settings.selectedLocationId()) {
        if (const auto id = raw.getString(QStringLiteral("vorn_active_server"))) {
            if (const auto name = legacyServerName(settings, *id))
                settings.setSelectedLocation(*name);
        }
    }
    settings.setFlag(kMigrated, true);
}

// The first pass handles split tunnelling and routing and sets both flags. Settings that already
// have the routing flag but not the routes flag get only the second branch, which looks at the
// route list once more.
void migrateRoutingSettings(SettingsStore& settings)
{
    KeyValueStore& raw = settings.keyValues();
    if (!settings.flag(kRoutingMigrated)) {
        if (!raw.contains(QStringLiteral("vorn2_split_mode"))) {
            const QStringList include = raw.getStringList(QStringLiteral("vorn_include_packages")).value_or(QStringList());
            const QStringList exclude = raw.getStringList(QStringLiteral("vorn_exclude_packages")).value_or(QStringList());
            // When both legacy lists are filled, include wins and exclude is ignored. A present
            // split mode key means the choice was already made, and neither list is read.
            if (!include.isEmpty()) {
                settings.setSplitMode(SplitMode::include);
                settings.setSplitApps(include);
            } else if (!exclude.isEmpty()) {
                settings.setSplitMode(SplitMode::exclude);
                settings.setSplitApps(exclude);
            }
        }
        if (!raw.contains(QStringLiteral("vorn2_routing"))) {
            // An empty route list still yields a configuration, so the plain rules are read only
            // when the list is absent or broken.
            auto legacy = legacyRoutes(settings);
            if (!legacy)
                legacy = legacyRules(settings);
            if (legacy && !legacy->isDefault())
                settings.setRoutingText(legacy->toJsonText());
        }
        settings.setFlag(kRoutingMigrated, true);
    } else {
        if (settings.flag(kRoutesMigrated))
            return;
        // Routing may have been set since the first pass, so the routes are written only while the
        // stored routing is still the default.
        const auto legacy = legacyRoutes(settings);
        if (legacy && !legacy->isDefault() && RoutingConfig::fromJson(settings.routingText()).isDefault())
            settings.setRoutingText(legacy->toJsonText());
    }
    settings.setFlag(kRoutesMigrated, true);
}

// Copies the manual servers whose configuration is a proxy link, as judged by the caller's
// isProxyLink, to the end of the stored proxies.
void migrateProxySettings(SettingsStore& settings, const std::function<bool(const QString&)>& isProxyLink)
{
    if (settings.flag(kProxiesMigrated))
        return;
    QStringList links;
    const auto list = settings.jsonValue(QStringLiteral("vorn_servers_v2"));
    if (list && list->is_array()) {
        try {
            for (const json& server : *list) {
                if (!server.is_object() || server.value("type", json()) != "manual")
                    continue;
                const auto config = server.find("config");
                if (config == server.end() || !config->is_string() || !isProxyLink(text(*config)))
                    continue;
                QString link = text(*config);
                const auto name = server.find("customName");
                if (name != server.end() && name->is_string() && !text(*name).trimmed().isEmpty()) {
                    // The custom name replaces everything from the first # on: a link ending in
                    // #old with the name "My home" then ends in #My%20home.
                    const qsizetype hash = link.indexOf(u'#');
                    link = (hash >= 0 ? link.left(hash) : link) + u'#' + encodeUriComponent(text(*name).trimmed());
                }
                links << link;
            }
        } catch (const std::exception&) {
            // Keep what was collected before the broken entry.
        }
    }
    if (!links.isEmpty()) {
        QStringList stored = settings.proxies();
        // Compares the full text, name included, so a link that is already stored or occurs twice
        // in the legacy list is added once.
        for (const QString& link : links)
            if (!stored.contains(link))
                stored << link;
        settings.setProxies(stored);
    }
    // Set even when nothing was found or a broken entry ended the walk, so the legacy list is not
    // read again.
    settings.setFlag(kProxiesMigrated, true);
}

} // namespace vorn
