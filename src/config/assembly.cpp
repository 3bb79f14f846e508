/*
 * Turns a location's own JSON document into the configuration text for a desktop, service or probe
 * core. A document function lists the application's inbounds, and mergeLocationConfig puts them in
 * place of the location's own and trims the routing rules to match. The desktop and service paths
 * then apply the RoutingConfig, while the probe path drops conditional rules instead. The build
 * functions pass the finished document to the translator. A second group around mainRoute reads a
 * location's document to find where its general traffic leaves, which chain building also relies
 * on.
 */
#include "config/assembly.h"

#include "config/routingconfig.h"
#include "config/translator.h"

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// Fixed for the desktop tunnel; serviceDocument takes its MTU from the caller instead.
constexpr int kDesktopTunMtu = 9000;

// Keys that make a rule apply to some traffic only.
constexpr const char* kMainRouteConditions[]
    = { "domain", "ip", "port", "protocol", "inboundTag", "source", "sourcePort", "user", "process" };
constexpr const char* kProbeConditions[]
    = { "domain", "ip", "protocol", "port", "source", "sourcePort", "user", "attrs" };
// mergeLocationConfig copies these top-level keys and leaves every other one behind, the
// location's own inbounds among them.
constexpr const char* kCarriedKeys[]
    = { "log", "dns", "routing", "outbounds", "remarks", "burstObservatory", "observatory" };

// Presence alone counts: a condition key that holds null or an empty list still makes the rule
// conditional.
template <std::size_t N> bool hasAnyKey(const json& object, const char* const (&keys)[N])
{
    for (const char* key : keys) {
        if (object.contains(key))
            return true;
    }
    return false;
}

// A true result also proves that the key exists, which mainRoute needs before it reads rule[key]:
// the const operator[] must not be used with a missing key. An empty text passes.
bool isText(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// A rule limited to TCP or to UDP is not the route of all traffic.
bool coversAllNetworks(const json& rule)
{
    const auto it = rule.find("network");
    if (it == rule.end())
        return true;
    // A null or empty value sets no limit, just like a missing key.
    const QStringList networks = jsonTextList(*it);
    if (networks.isEmpty())
        return true;
    bool tcp = false;
    bool udp = false;
    for (const QString& network : networks) {
        const QString lower = network.toLower();
        tcp = tcp || lower == QLatin1String("tcp");
        udp = udp || lower == QLatin1String("udp");
    }
    // Both must be named: "tcp,udp" or ["TCP", "UDP"] gives true, while "tcp" alone leaves udp
    // false, so mainRoute passes over that rule.
    return tcp && udp;
}

json accountSettings(const QString& user, const QString& password)
{
    json account = json::object();
    account["user"] = user.toStdString();
    account["pass"] = password.toStdString();
    json settings = json::object();
    settings["accounts"] = json::array({ account });
    return settings;
}

// Listens on all IPv4 interfaces, so other devices can reach it, and carries the account from the
// LAN settings. localInbound, by contrast, binds to loopback and has no account.
json lanInbound(const char* tag, const char* protocol, int port, const LanProxySettings& lan)
{
    json inbound = json::object();
    inbound["tag"] = tag;
    inbound["protocol"] = protocol;
    inbound["listen"] = "0.0.0.0";
    inbound["port"] = port;
    inbound["settings"] = accountSettings(lan.user, lan.password);
    return inbound;
}

json localInbound(const char* tag, const char* protocol, int port)
{
    json inbound = json::object();
    inbound["tag"] = tag;
    inbound["protocol"] = protocol;
    inbound["listen"] = "127.0.0.1";
    inbound["port"] = port;
    inbound["settings"] = json::object();
    return inbound;
}

// value[key], or null when value is no object or lacks it.
const json& memberOf(const json& value, const char* key)
{
    // Static, so that a reference to it stays valid after the return. Otherwise the reference
    // points into value, so a caller must not keep it longer than value lives.
    static const json none;
    if (!value.is_object())
        return none;
    const auto it = value.find(key);
    return it != value.end() ? *it : none;
}

// value[key] when that is a list, else an empty list; mainRoute and the tag
// search pass over entries that are not objects.
const json& listAt(const json& value, const char* key)
{
    static const json none = json::array();
    const json& member = memberOf(value, key);
    return member.is_array() ? member : none;
}

// Read in place: every location's facts come from here while the list loads.
const json* findMainOutbound(const json& document)
{
    // These are references into the document, not copies, and the returned pointer is one too: it
    // is good only while the document lives and its outbounds stay unchanged.
    const json& outbounds = listAt(document, "outbounds");
    const json& rules = listAt(memberOf(document, "routing"), "rules");
    const std::optional<json> route = mainRoute(rules, outbounds);
    // A balancer spreads traffic over several outbounds, so there is no single one to return.
    if (!route || !route->contains("outboundTag"))
        return nullptr;
    const json& tag = (*route)["outboundTag"];
    // The first outbound with the tag wins. A route may name a tag that no outbound has, and then
    // the search ends with nullptr.
    for (const json& outbound : outbounds) {
        if (!outbound.is_object())
            continue;
        const auto it = outbound.find("tag");
        if (it != outbound.end() && *it == tag)
            return &outbound;
    }
    return nullptr;
}

// The translator keeps only a reference to the document, so the callers' temporaries are enough:
// they live until this call returns. A CoreConfigError passes through to the caller.
QString translated(const json& document, const CoreTranslateOptions& options)
{
    return QString::fromStdString(dumpCoreConfig(translateCoreConfig(document, options)));
}

} // namespace

bool isServiceProtocol(const QString& protocol)
{
    return protocol == QLatin1String("freedom") || protocol == QLatin1String("blackhole")
        || protocol == QLatin1String("dns") || protocol == QLatin1String("loopback");
}

// A missing or non-text protocol still counts as a proxy; only a named service protocol rules the
// outbound out. The tag is required because mainRoute returns it as the route.
bool isProxyOutbound(const json& outbound)
{
    if (!outbound.is_object() || !isText(outbound, "tag"))
        return false;
    const auto protocol = outbound.find("protocol");
    return protocol == outbound.end() || !protocol->is_string()
        || !isServiceProtocol(QString::fromStdString(protocol->get<std::string>()));
}

// The number 443 becomes "443" and null becomes "null", so a caller that takes null as absent must
// test for it first, as mergeLocationConfig does with inbound tags.
QString jsonText(const json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

json jsonTextArray(const QStringList& texts)
{
    json result = json::array();
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

QStringList jsonTextList(const json& value)
{
    QStringList result;
    if (value.is_array()) {
        for (const json& item : value)
            result.append(jsonText(item));
    } else if (value.is_string() && !value.get<std::string>().empty()) {
        // Pieces are trimmed but empty ones are kept: "tcp, udp" gives "tcp" and "udp", while
        // "tcp," gives "tcp" and an empty text. Items of a JSON list are not trimmed.
        for (const QString& piece : jsonText(value).split(QLatin1Char(',')))
            result.append(piece.trimmed());
    }
    return result;
}

// Returns copies, which callers may change freely; listAt is the variant that reads in place.
json objectList(const json& value, const char* key)
{
    json result = json::array();
    if (!value.is_object())
        return result;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_array())
        return result;
    for (const json& item : *it) {
        if (item.is_object())
            result.push_back(item);
    }
    return result;
}

json tunInbound(int mtu)
{
    json inbound = json::object();
    inbound["tag"] = "tun-in";
    inbound["protocol"] = "tun";
    inbound["settings"] = { { "mtu", mtu } };
    return inbound;
}

json socksInbound(int port)
{
    return localInbound("socks-in", "socks", port);
}

json httpInbound(int port)
{
    return localInbound("http-in", "http", port);
}

json mergeLocationConfig(const Location& location, const json& inbounds)
{
    const json& config = location.config();
    json document = json::object();
    if (config.is_object()) {
        for (auto it = config.begin(); it != config.end(); ++it) {
            for (const char* key : kCarriedKeys) {
                if (it.key() == key) {
                    document[it.key()] = it.value();
                    break;
                }
            }
        }
    }
    // Must come before the routing lookup below: ordered_json stores its members in a vector, so
    // adding a key can move them and invalidate an iterator.
    document["inbounds"] = inbounds;

    // Tags of the inbounds that were just replaced. No traffic can arrive under them any more, so
    // they are removed from the rules below.
    QStringList ownTags;
    for (const json& inbound : objectList(config, "inbounds")) {
        const auto tag = inbound.find("tag");
        if (tag != inbound.end() && !tag->is_null())
            ownTags.append(jsonText(*tag));
    }

    const auto routing = document.find("routing");
    if (routing == document.end() || !routing->is_object())
        return document;

    json rules = json::array();
    for (const json& rule : objectList(*routing, "rules")) {
        const auto inboundTag = rule.find("inboundTag");
        // A rule without inboundTag is not tied to any inbound and stays as it is.
        if (inboundTag == rule.end()) {
            rules.push_back(rule);
            continue;
        }
        QStringList tags;
        if (inboundTag->is_array()) {
            for (const json& item : *inboundTag)
                tags.append(jsonText(item));
        } else {
            tags.append(jsonText(*inboundTag));
        }
        // With "socks" as the location's own tag, a rule for ["socks", "api"] is kept for ["api"],
        // and a rule for "socks" alone ends up with nothing. A single text tag comes back as a
        // list.
        json remaining = json::array();
        for (const QString& tag : tags) {
            if (!ownTags.contains(tag))
                remaining.push_back(tag.toStdString());
        }
        // The whole rule goes, because without its inbound condition it could apply to traffic it
        // was never meant for.
        if (remaining.empty())
            continue;
        json copy = rule;
        copy["inboundTag"] = std::move(remaining);
        rules.push_back(std::move(copy));
    }
    json newRouting = *routing;
    newRouting["rules"] = std::move(rules);
    *routing = std::move(newRouting);
    return document;
}

// Conditional rules could send a probe's request somewhere other than the location's general
// route. A document without a routing object comes back unchanged.
json keepUnconditionalRules(const json& document)
{
    const auto routing = document.find("routing");
    if (routing == document.end() || !routing->is_object())
        return document;
    json rules = json::array();
    for (const json& rule : objectList(*routing, "rules")) {
        if (!hasAnyKey(rule, kProbeConditions))
            rules.push_back(rule);
    }
    json copy = document;
    copy["routing"]["rules"] = std::move(rules);
    return copy;
}

// Looks from the last rule backwards for one without conditions that covers both TCP and UDP. With
// a rule to "proxy" followed by a domain rule to "direct", the domain rule is skipped and the
// result is {outboundTag: "proxy"}.
std::optional<json> mainRoute(const json& rules, const json& outbounds)
{
    if (rules.is_array()) {
        for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
            const json& rule = *it;
            if (!rule.is_object() || hasAnyKey(rule, kMainRouteConditions) || !coversAllNetworks(rule))
                continue;
            // The balancer wins when a rule names both. A rule with neither as text is passed over
            // and the search goes on.
            if (isText(rule, "balancerTag"))
                return json { { "balancerTag", rule["balancerTag"] } };
            if (isText(rule, "outboundTag"))
                return json { { "outboundTag", rule["outboundTag"] } };
        }
    }
    // No rule decided, so the first proxy outbound in document order is the route. The order of
    // outbounds therefore matters to anyone who adds one.
    if (outbounds.is_array()) {
        for (const json& outbound : outbounds) {
            if (isProxyOutbound(outbound))
                return json { { "outboundTag", outbound["tag"] } };
        }
    }
    return std::nullopt;
}

std::optional<json> mainOutbound(const json& document)
{
    const json* outbound = findMainOutbound(document);
    return outbound ? std::optional(*outbound) : std::nullopt;
}

bool hasMainOutbound(const json& document)
{
    return findMainOutbound(document) != nullptr;
}

// The document is searched only when the location reports a main outbound; the result is a copy,
// independent of the location.
std::optional<json> mainOutbound(const Location& location)
{
    return location.hasMainOutbound() ? mainOutbound(location.config()) : std::nullopt;
}

// The local SOCKS and HTTP inbounds are present with or without the tunnel. The merge runs before
// applyTo, so the routing settings work on a document that already holds the final inbounds.
json desktopDocument(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, const LocationLookup& lookup, bool tun,
    const DesktopProxyPorts& ports)
{
    json inbounds = json::array();
    if (tun)
        inbounds.push_back(tunInbound(kDesktopTunMtu));
    inbounds.push_back(socksInbound(ports.socks));
    inbounds.push_back(httpInbound(ports.http));
    if (endpoint)
        inbounds.push_back(endpoint->toHttpInbound(QStringLiteral("check-in")));
    return routing.applyTo(mergeLocationConfig(location, inbounds), location.name(), lookup);
}

// Unlike the desktop, the tunnel is always present and there are no loopback SOCKS or HTTP ports;
// the two LAN inbounds appear together and share one account.
json serviceDocument(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, int mtu, const std::optional<LanProxySettings>& lan,
    const LocationLookup& lookup)
{
    json inbounds = json::array();
    inbounds.push_back(tunInbound(mtu));
    if (endpoint)
        inbounds.push_back(endpoint->toHttpInbound(QStringLiteral("check-in")));
    if (lan) {
        inbounds.push_back(lanInbound("lan-socks", "socks", lan->socksPort, *lan));
        inbounds.push_back(lanInbound("lan-http", "http", lan->httpPort, *lan));
    }
    return routing.applyTo(mergeLocationConfig(location, inbounds), location.name(), lookup);
}

// Takes no RoutingConfig, so the probe measures the location itself and not the routing settings.
json probeDocument(const Location& location, const LocalEndpoint& endpoint)
{
    const json inbounds = json::array({ endpoint.toHttpInbound(QStringLiteral("probe-in")) });
    return keepUnconditionalRules(mergeLocationConfig(location, inbounds));
}

QString buildDesktopConfig(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, const LocationLookup& lookup, bool tun,
    const DesktopProxyPorts& ports)
{
    return translated(
        desktopDocument(location, routing, endpoint, lookup, tun, ports), { .ownsTun = tun, .macOs = tun });
}

QString buildServiceConfig(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, int mtu, const std::optional<LanProxySettings>& lan,
    const LocationLookup& lookup)
{
    return translated(serviceDocument(location, routing, endpoint, mtu, lan, lookup), { .serviceMode = true });
}

QString buildProbeConfig(const Location& location, const LocalEndpoint& endpoint)
{
    return translated(probeDocument(location, endpoint), {});
}

} // namespace vorn
