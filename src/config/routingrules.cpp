/*
 * Merges the user's routing model into a location's configuration document. applyTo edits copies
 * of the outbound, balancer and rule arrays and writes them back at the end. RuleWriter holds
 * references to the first two arrays, so the routes it hands out name outbounds and balancers it
 * has found or added there. setRoutes has to run before routeForTarget, which falls back on the
 * routes it stores. rulesForEntries turns each list of entries into rules, and the order in which
 * applyTo joins those lists is the precedence, since the core takes the first rule that matches.
 */
#include "config/routingrules.h"

#include "config/assembly.h"

#include <QHash>
#include <QUrl>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// Starts the tag of each imported outbound and balancer. A number follows, as in "vorn-route-1-",
// so two locations that both use the tag "proxy" do not collide.
const QString kRoutePrefix = QStringLiteral("vorn-route-");
const QString kTunInboundTag = QStringLiteral("tun-in");

json fieldRule()
{
    return json { { "type", "field" } };
}

// Takes any route object, so outboundTag and balancerTag routes need no separate handling. A key
// already in the rule is overwritten.
json withRoute(json rule, const json& route)
{
    for (auto it = route.begin(); it != route.end(); ++it)
        rule[it.key()] = it.value();
    return rule;
}

void append(json& list, const json& items)
{
    for (const json& item : items)
        list.push_back(item);
}

bool hasText(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// Groups pairs by their value, in the order each value is first met.
QList<std::pair<QString, QStringList>> groupByValue(const TextPairs& pairs)
{
    QList<std::pair<QString, QStringList>> groups;
    for (const auto& [key, value] : pairs) {
        // A linear search keeps the first-met order, which a hash would lose: a=x, b=y, c=x gives
        // x with a and c, then y with b.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == value; });
        if (it == groups.end())
            groups.append({ value, { key } });
        else
            it->second.append(key);
    }
    return groups;
}

// The state of one application of the model to one document.
class RuleWriter {
public:
    // Everything is kept by reference, so the arguments must outlive the writer, and both arrays
    // must stay in place until the last route has been asked for.
    RuleWriter(json& outbounds, json& balancers, const QString& locationName, const LocationLookup& lookup)
        : m_outbounds(outbounds)
        , m_balancers(balancers)
        , m_locationName(locationName)
        , m_lookup(lookup)
    {
    }

    // The tag of the first outbound with the protocol, added when missing.
    QString findOrAddOutbound(const char* protocol, const char* tag)
    {
        // An outbound without a text tag is passed over, because a rule could not refer to it.
        for (const json& outbound : m_outbounds) {
            if (outbound.is_object() && outbound.value("protocol", json()) == protocol && hasText(outbound, "tag"))
                return jsonText(outbound["tag"]);
        }
        m_outbounds.push_back(json { { "tag", tag }, { "protocol", protocol } });
        return QString::fromLatin1(tag);
    }

    // Not part of the constructor, because the direct and block tags come from findOrAddOutbound
    // on this same object.
    void setRoutes(json direct, json block, std::optional<json> main)
    {
        m_direct = std::move(direct);
        m_block = std::move(block);
        m_main = std::move(main);
    }

    const std::optional<json>& mainRoute() const { return m_main; }

    // Falls back to the main route for the VPN target, the current location, a missing lookup and
    // a location that cannot be imported. The result is nothing only when there is no main route
    // either, and the callers then leave the rule out.
    std::optional<json> routeForTarget(const QString& target)
    {
        if (target == kTargetDirect)
            return m_direct;
        if (target == kTargetBlock)
            return m_block;
        const std::optional<QString> name = serverIdOfTarget(target);
        if (!name || *name == m_locationName || !m_lookup)
            return m_main;
        // Each location is looked up and imported once, however many apps and sites point to it. A
        // failed import is remembered too and uses up a number: if the first location fails, the
        // second still gets "vorn-route-2-".
        if (!m_serverRoutes.contains(*name)) {
            const QString prefix = kRoutePrefix + QString::number(m_serverRoutes.size() + 1) + QLatin1Char('-');
            const std::optional<json> other = m_lookup(*name);
            m_serverRoutes.insert(*name, other ? importServerOutbounds(*other, prefix) : std::nullopt);
        }
        // value() returns a copy, which the const reference keeps alive until the end of the
        // function.
        const std::optional<json>& route = m_serverRoutes.value(*name);
        return route ? route : m_main;
    }

private:
    // Copies the other location's proxy outbounds (and the balancer of its
    // main route) under the prefix; the route into them, or nothing.
    std::optional<json> importServerOutbounds(const json& other, const QString& prefix)
    {
        const json otherOutbounds = objectList(other, "outbounds");
        QHash<QString, QString> renamed;
        json copies = json::array();
        // All new names are collected before any copy is changed, because an outbound may dial
        // through one that stands later in the list.
        for (const json& outbound : otherOutbounds) {
            if (isProxyOutbound(outbound)) {
                renamed.insert(jsonText(outbound["tag"]), prefix + jsonText(outbound["tag"]));
                copies.push_back(outbound);
            }
        }
        if (copies.empty())
            return std::nullopt;
        for (json& copy : copies) {
            copy["tag"] = renamed.value(jsonText(copy["tag"])).toStdString();
            // dialerProxy names another outbound by its tag, so it has to follow the renaming:
            // "hop" becomes "vorn-route-1-hop" when "hop" was copied as well.
            const json::json_pointer dialer("/streamSettings/sockopt/dialerProxy");
            if (copy.contains(dialer) && copy[dialer].is_string() && renamed.contains(jsonText(copy[dialer])))
                copy[dialer] = renamed.value(jsonText(copy[dialer])).toStdString();
            m_outbounds.push_back(copy);
        }

        const json otherRouting = other.is_object() ? other.value("routing", json::object()) : json::object();
        // The other location's main route is judged by its own rules and outbounds, under the old
        // tags; the prefix is added afterwards.
        const std::optional<json> otherMain = vorn::mainRoute(objectList(otherRouting, "rules"), otherOutbounds);
        if (otherMain && otherMain->contains("balancerTag")) {
            const json& tag = (*otherMain)["balancerTag"];
            for (const json& balancer : objectList(otherRouting, "balancers")) {
                if (balancer.value("tag", json()) != tag)
                    continue;
                json copy = balancer;
                const QString newTag = prefix + jsonText(tag);
                copy["tag"] = newTag.toStdString();
                QStringList selector;
                // Selector entries match the beginning of outbound tags. With the prefix in front,
                // "proxy" becomes "vorn-route-1-proxy" and picks the renamed copies, not this
                // document's own outbounds.
                for (const QString& entry : jsonTextList(balancer.value("selector", json::array())))
                    selector.append(prefix + entry);
                copy["selector"] = jsonTextArray(selector);
                m_balancers.push_back(std::move(copy));
                return json { { "balancerTag", newTag.toStdString() } };
            }
        }
        // The first copy is the fallback when the main route is absent, names an outbound that was
        // not copied, or names a balancer that was not found.
        QString target = jsonText(copies.front()["tag"]);
        if (otherMain && otherMain->contains("outboundTag")) {
            const QString mainTag = jsonText((*otherMain)["outboundTag"]);
            if (renamed.contains(mainTag))
                target = renamed.value(mainTag);
        }
        return json { { "outboundTag", target.toStdString() } };
    }

    json& m_outbounds;
    json& m_balancers;
    const QString& m_locationName;
    const LocationLookup& m_lookup;
    json m_direct;
    json m_block;
    std::optional<json> m_main;
    // Keyed by the location's name; an empty value marks a failed import.
    QHash<QString, std::optional<json>> m_serverRoutes;
};

// A location rule that sends some sites through another of its servers.
bool isCompetingRule(const json& rule, const std::optional<json>& main, const json& outbounds)
{
    if (!rule.is_object() || rule.contains("inboundTag") || !(rule.contains("domain") || rule.contains("ip")))
        return false;
    // A missing key reads as null, which differs from every text tag. Without a main balancer,
    // each rule with a balancerTag therefore counts as competing.
    const auto mainValue = [&](const char* key) { return main && main->contains(key) ? (*main)[key] : json(); };
    if (hasText(rule, "balancerTag"))
        return rule["balancerTag"] != mainValue("balancerTag");
    if (!hasText(rule, "outboundTag") || rule["outboundTag"] == mainValue("outboundTag"))
        return false;
    // The first outbound with the tag decides. Rules that lead to a non-proxy outbound or to an
    // unknown tag do not compete and stay behind the user's tail rules.
    for (const json& outbound : outbounds) {
        if (outbound.is_object() && outbound.value("tag", json()) == rule["outboundTag"])
            return isProxyOutbound(outbound);
    }
    return false;
}

bool hasUsableOutbounds(const json& document)
{
    return !objectList(document, "outbounds").empty();
}

} // namespace

QStringList adsPresetEntries()
{
    return {
        QStringLiteral("geosite:category-ads-all"),
        QStringLiteral("domain:scorecardresearch.com"),
        QStringLiteral("domain:criteo.com"),
        QStringLiteral("domain:criteo.net"),
        QStringLiteral("domain:taboola.com"),
        QStringLiteral("domain:pubmatic.com"),
        QStringLiteral("domain:adsrvr.org"),
    };
}

QStringList russiaPresetEntries()
{
    return { QStringLiteral("geosite:category-ru") };
}

QStringList mobileWhitelistEntries()
{
    return { QStringLiteral("geosite:ru-whitelist") };
}

// One domain list and one address list, so rulesForEntries makes two rules of them.
QStringList blockedOnlyEntries()
{
    return { QStringLiteral("geosite:refilter"), QStringLiteral("geoip:refilter") };
}

QString normalizeDomainEntry(const QString& entry)
{
    // Prefixed entries leave first, because a "regexp:" pattern may itself contain "://" or a
    // slash and would be cut below.
    for (const char* prefix : { "geosite:", "domain:", "full:", "keyword:", "regexp:" }) {
        if (entry.startsWith(QLatin1String(prefix)))
            return entry;
    }
    QString host = entry;
    if (host.contains(QLatin1String("://"))) {
        const QUrl url(host, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            host = url.host();
    } else {
        // A bare domain followed by a page: the core matches host names only.
        const int slash = host.indexOf(QLatin1Char('/'));
        // The slash must not come first, or the host would be cut to nothing.
        if (slash > 0)
            host = host.left(slash);
    }
    // The "domain:" form already covers subdomains, so the wildcard is redundant: "*.example.com"
    // and ".example.com" both give "domain:example.com".
    if (host.startsWith(QLatin1String("*.")))
        host = host.mid(2);
    else if (host.startsWith(QLatin1Char('.')))
        host = host.mid(1);
    return QStringLiteral("domain:") + host;
}

// Domains and addresses go into separate rules because all conditions within one rule must hold
// together. Entries that fail validation are skipped silently; if none is left the array is empty
// and appending it changes nothing.
json rulesForEntries(const QStringList& entries, const json& route)
{
    QStringList domains;
    QStringList addresses;
    for (const QString& entry : entries) {
        if (validateRuleEntry(entry))
            continue;
        if (isIpEntry(entry))
            addresses.append(entry);
        else
            domains.append(normalizeDomainEntry(entry));
    }
    json rules = json::array();
    if (!domains.isEmpty()) {
        json rule = fieldRule();
        rule["domain"] = jsonTextArray(domains);
        rules.push_back(withRoute(std::move(rule), route));
    }
    if (!addresses.isEmpty()) {
        json rule = fieldRule();
        rule["ip"] = jsonTextArray(addresses);
        rules.push_back(withRoute(std::move(rule), route));
    }
    return rules;
}

// The new rule list is built in five parts: the location's leading inbound rules, the user's own
// entries, the location's competing rules, the presets with the mode and the rest target, and the
// location's other rules.
json RoutingConfig::applyTo(const json& document, const QString& locationName, const LocationLookup& lookup) const
{
    // Without any outbound the translator must refuse the location; added
    // direct and block outbounds would let it run everything directly.
    if (isDefault() || !hasUsableOutbounds(document))
        return document;

    json copy = json::parse(document.dump());
    json outbounds = copy["outbounds"];
    // Missing or wrongly typed routing, rules and balancers all start out empty, so the code below
    // can append without checks.
    json routing = copy.contains("routing") && copy["routing"].is_object() ? copy["routing"] : json::object();
    json rules = routing.contains("rules") && routing["rules"].is_array() ? routing["rules"] : json::array();
    json balancers
        = routing.contains("balancers") && routing["balancers"].is_array() ? routing["balancers"] : json::array();

    RuleWriter writer(outbounds, balancers, locationName, lookup);
    const json direct = { { "outboundTag", writer.findOrAddOutbound("freedom", "direct").toStdString() } };
    const json block = { { "outboundTag", writer.findOrAddOutbound("blackhole", "block").toStdString() } };
    // Runs after both lookups above, so the main route is worked out on the outbounds with direct
    // and block already present.
    writer.setRoutes(direct, block, vorn::mainRoute(rules, outbounds));
    const std::optional<json> main = writer.mainRoute();

    // The order settles conflicts between lists: a site in both the block and the proxy list is
    // blocked, and an app's target wins over the direct, per-site and proxy lists.
    json userRules = json::array();
    if (hasPreset(RoutingPreset::ads))
        append(userRules, rulesForEntries(adsPresetEntries(), block));
    append(userRules, rulesForEntries(m_block, block));
    for (const auto& [target, packages] : groupByValue(m_apps)) {
        if (const std::optional<json> route = writer.routeForTarget(target)) {
            json rule = fieldRule();
            // App rules apply only to traffic that enters through the tun inbound.
            rule["inboundTag"] = json::array({ kTunInboundTag.toStdString() });
            rule["process"] = jsonTextArray(packages);
            userRules.push_back(withRoute(std::move(rule), *route));
        }
    }
    append(userRules, rulesForEntries(m_direct, direct));
    for (const auto& [name, sites] : groupByValue(m_siteServers)) {
        if (const std::optional<json> route = writer.routeForTarget(serverTarget(name)))
            append(userRules, rulesForEntries(sites, *route));
    }
    // Without a main route there is nothing to send these entries to, so they are left out.
    if (main)
        append(userRules, rulesForEntries(m_proxy, *main));

    // These broad rules come after the competing ones, so a location that sends a site through
    // another of its servers keeps doing so even when a preset covers that site.
    json tailRules = json::array();
    if (hasPreset(RoutingPreset::russia))
        append(tailRules, rulesForEntries(russiaPresetEntries(), direct));
    if (hasPreset(RoutingPreset::iran)) {
        append(tailRules, rulesForEntries({ QStringLiteral("geosite:ir") }, direct));
        append(tailRules, rulesForEntries({ QStringLiteral("geoip:ir") }, direct));
    }
    if (m_mode == RoutingMode::mobileWhitelist)
        append(tailRules, rulesForEntries(mobileWhitelistEntries(), direct));
    if (m_mode == RoutingMode::blockedOnly && main)
        append(tailRules, rulesForEntries(blockedOnlyEntries(), *main));
    // The VPN target needs no rule of its own. Any other target gets a catch-all, which must stay
    // last in the tail because it matches all TCP and UDP traffic.
    if (m_rest != kTargetVpn) {
        if (const std::optional<json> route = writer.routeForTarget(m_rest)) {
            json rule = fieldRule();
            rule["network"] = "tcp,udp";
            tailRules.push_back(withRoute(std::move(rule), *route));
        }
    }

    // Only the unbroken run of inbound rules at the start stays ahead of the user's rules. With
    // inbound, inbound, domain, inbound, insertAt is 2 and the fourth rule goes to the others.
    std::size_t insertAt = 0;
    while (insertAt < rules.size() && rules[insertAt].is_object() && rules[insertAt].contains("inboundTag"))
        ++insertAt;
    json competing = json::array();
    json others = json::array();
    // Both groups keep the relative order the location gave them.
    for (std::size_t i = insertAt; i < rules.size(); ++i)
        (isCompetingRule(rules[i], main, outbounds) ? competing : others).push_back(rules[i]);

    json newRules = json::array();
    for (std::size_t i = 0; i < insertAt; ++i)
        newRules.push_back(rules[i]);
    append(newRules, userRules);
    append(newRules, competing);
    append(newRules, tailRules);
    append(newRules, others);

    copy["outbounds"] = std::move(outbounds);
    routing["rules"] = std::move(newRules);
    // A document that had no balancers does not gain an empty list.
    if (!balancers.empty())
        routing["balancers"] = std::move(balancers);
    copy["routing"] = std::move(routing);
    return copy;
}

} // namespace vorn
