/*
 * Translates a core configuration document into one array: client groups first, then an entry for
 * each inbound. translate() indexes balancers and outbounds, sorts outbound tags by protocol,
 * defines the chains that rules refer to and only then builds the inbounds, because each step
 * reads what the earlier ones stored in members. The balancer and outbound indexes hold pointers
 * into m_input instead of copies. The helpers in native read missing or wrongly typed parts as
 * empty, while anything that cannot be translated ends in a CoreConfigError.
 */
#include "config/translator.h"

#include "config/coreconfigtranslator.h"

#include <algorithm>
#include <array>

namespace vorn {

using Json = nlohmann::ordered_json;
using namespace native;

namespace {

// A key outside this list makes translate() fail instead of being dropped unnoticed.
constexpr std::array kTopLevelKeys { "log", "dns", "routing", "inbounds", "outbounds", "remarks", "stats", "policy",
    "api", "burstObservatory", "observatory" };

// Reached by its address, so resolving it needs no other resolver.
constexpr const char* kDnsResolverUrl = "https://1.1.1.1/dns-query";

const char* const kTunFdPlaceholder = "__VORN_TUN_FD__";
const char* const kFakeDnsStateFile = "__VORN_FILES_DIR__/fake-dns-state.json";

} // namespace

namespace native {

// Returns a reference to the argument itself or to a shared empty object, so the argument must
// live as long as the result is used.
const Json& asStringMap(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

const Json& asList(const Json& value)
{
    static const Json empty = Json::array();
    return value.is_array() ? value : empty;
}

// A missing key gives a null value, which asStringMap and asList turn into an empty container;
// that lets nested reads be chained without checks.
const Json& field(const Json& object, std::string_view key)
{
    static const Json missing;
    if (!object.is_object())
        return missing;
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

// Treats an explicit null like a missing key, so callers test just one pointer.
const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Text comes back without quotes and null as empty text; other values take their JSON form, so the
// number 443 gives "443" and true gives "true".
std::string asText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::null:
        return {};
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    default:
        return value.dump();
    }
}

std::string asText(const Json* value)
{
    return value ? asText(*value) : std::string();
}

// For error messages, where a missing value should be visible as "null" and not as a blank.
std::string shownText(const Json* value)
{
    return value ? asText(*value) : std::string("null");
}

// The fallback replaces a missing or null value only; an empty text is kept.
std::string textOr(const Json& object, std::string_view key, std::string_view fallback)
{
    const Json* value = member(object, key);
    return value ? asText(*value) : std::string(fallback);
}

// A colon in the host marks an IPv6 address, which needs brackets to keep the port apart: "::1"
// with "1080" gives "[::1]:1080". A host already in brackets is not wrapped again.
std::string formatHostPort(const std::string& host, const std::string& port)
{
    if (host.find(':') != std::string::npos && !host.starts_with('['))
        return "[" + host + "]:" + port;
    return host + ":" + port;
}

// An ordered_json object is stored as a vector, so reserving avoids moving its members as keys are
// added. The count is only a hint, and more keys may follow.
Json objectWithRoom(size_t keys)
{
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(keys);
    return object;
}

Json anyDestination()
{
    Json mask = objectWithRoom(1);
    mask["any_destination"] = true;
    return mask;
}

// Always throws, which is why translateInbound can end with this call and no return.
void failTranslation(const std::string& message)
{
    throw CoreConfigError(QString::fromStdString(message));
}

} // namespace native

// Input that is not an object reads as an empty document, and translate() then fails for lack of
// outbounds.
CoreConfigTranslator::CoreConfigTranslator(const Json& input, const CoreTranslateOptions& options)
    : m_input(asStringMap(input))
    , m_ownsTun(options.ownsTun)
    , m_macOs(options.macOs)
    , m_serviceMode(options.serviceMode)
{
}

// Counts every tag outside the four sets as a proxy, even one that no outbound has. The answer is
// therefore meaningful only after translate() has filled the sets.
bool CoreConfigTranslator::isProxyTag(const std::string& tag) const
{
    return !m_freedomTags.contains(tag) && !m_blackholeTags.contains(tag) && !m_dnsTags.contains(tag)
        && !m_loopbackTags.contains(tag);
}

void CoreConfigTranslator::addClientGroup(const std::string& tag, Json entry)
{
    // The index is taken before the push, so it equals the position the entry is about to get.
    m_groupIndex.emplace(tag, m_clientGroups.size());
    m_clientGroups.push_back(std::move(entry));
}

Json CoreConfigTranslator::translate()
{
    for (const auto& item : m_input.items()) {
        if (!isOneOf(kTopLevelKeys, item.key()))
            failTranslation("top-level \"" + item.key() + "\"");
    }

    const Json& routing = asStringMap(field(m_input, "routing"));
    for (const Json& item : asList(field(routing, "balancers"))) {
        const Json& balancer = asStringMap(item);
        std::string tag = asText(member(balancer, "tag"));
        // When two balancers share a tag, the later one replaces the earlier.
        if (!tag.empty())
            m_balancers[std::move(tag)] = &balancer;
    }

    const Json& outbounds = asList(field(m_input, "outbounds"));
    if (outbounds.empty())
        failTranslation("no outbounds");
    for (const Json& item : outbounds) {
        const Json& outbound = asStringMap(item);
        std::string tag = asText(member(outbound, "tag"));
        if (tag.empty())
            continue;
        // With a repeated tag the last outbound wins but keeps the position of the first.
        const auto [it, added] = m_outboundIndex.emplace(tag, m_outbounds.size());
        if (added)
            m_outbounds.emplace_back(std::move(tag), &outbound);
        else
            m_outbounds[it->second].second = &outbound;
    }
    // Outbounds without a tag are included here, unlike above. If the first outbound is an
    // untagged freedom one, the empty tag lands in m_freedomTags and firstTag is not mistaken for
    // a proxy.
    for (const Json& item : outbounds) {
        const Json& outbound = asStringMap(item);
        const std::string tag = asText(member(outbound, "tag"));
        const std::string protocol = asText(member(outbound, "protocol"));
        if (protocol == "freedom")
            m_freedomTags.insert(tag);
        else if (protocol == "blackhole")
            m_blackholeTags.insert(tag);
        else if (protocol == "dns")
            m_dnsTags.insert(tag);
        else if (protocol == "loopback")
            m_loopbackTags.insert(tag);
    }
    const std::string firstTag = asText(member(asStringMap(outbounds.front()), "tag"));

    // Every outbound a rule names is defined up front, also for rules dropped
    // later, so missing and cyclic references fail early.
    const Json& rules = asList(field(routing, "rules"));
    std::vector<std::string> named;
    std::unordered_set<std::string> seen;
    for (const Json& item : rules) {
        if (const Json* tag = member(asStringMap(item), "outboundTag")) {
            std::string text = asText(*tag);
            if (seen.insert(text).second)
                named.push_back(std::move(text));
        }
    }
    // The first outbound takes the traffic when there is no default route, so it needs a chain
    // even if no rule names it.
    named.push_back(firstTag);
    for (const std::string& tag : named) {
        if (isProxyTag(tag))
            defineChain(tag);
    }

    const Json& inbounds = asList(field(m_input, "inbounds"));
    if (inbounds.empty())
        failTranslation("no inbounds");
    std::vector<std::string> inboundTags;
    // Marks the last inbound of each kind, with and without process rules, for inboundRules. If
    // only the second of three inbounds allows them, the second and the third are marked.
    std::vector<bool> lastUse(inbounds.size(), false);
    std::optional<size_t> lastOfKind[2];
    for (size_t i = 0; i < inbounds.size(); ++i) {
        inboundTags.push_back(asText(member(asStringMap(inbounds[i]), "tag")));
        lastOfKind[processRulesAllowed(inboundTags.back()) ? 1 : 0] = i;
    }
    for (const std::optional<size_t>& last : lastOfKind) {
        if (last)
            lastUse[*last] = true;
    }

    std::vector<Json> inboundEntries;
    inboundEntries.reserve(inbounds.size());
    // The outer optional tells whether the route has been worked out, the inner one whether there
    // is a default route at all.
    std::optional<std::optional<std::string>> route;
    for (size_t i = 0; i < inbounds.size(); ++i) {
        const Json& inbound = asStringMap(inbounds[i]);
        Json entries = inboundRules(inboundTags[i], rules, firstTag, lastUse[i]);
        // The same for every inbound; worked out once.
        if (!route)
            route = defaultRoute(rules);
        inboundEntries.push_back(translateInbound(inbound, std::move(entries), route->value_or(firstTag)));
    }

    Json result = Json::array();
    result.get_ref<Json::array_t&>().reserve(m_clientGroups.size() + inboundEntries.size());
    for (Json& entry : m_clientGroups)
        result.push_back(std::move(entry));
    for (Json& entry : inboundEntries)
        result.push_back(std::move(entry));
    // The groups have been moved into the result, so the index would point at emptied entries.
    m_clientGroups.clear();
    m_groupIndex.clear();
    return result;
}

Json CoreConfigTranslator::translateInbound(const Json& inbound, Json rules, const std::string& dnsTag) const
{
    const Json* protocolValue = member(inbound, "protocol");
    const std::string protocol = asText(protocolValue);
    const Json& settings = asStringMap(field(inbound, "settings"));
    Json entry = objectWithRoom(9);

    if (protocolValue && protocol == "tun") {
        // The entry has either a named device with routing and addresses, or a device descriptor,
        // never both.
        if (m_ownsTun) {
            entry["device_name"] = "utun";
            entry["auto_route"] = true;
            entry["addresses"] = { "172.19.0.1/30", "fdfe:dcba:9876::1/126" };
        } else {
            entry["device_fd"] = kTunFdPlaceholder;
        }
        const Json* mtu = member(settings, "mtu");
        // A given MTU is passed on as it stands; 1500 applies when it is missing or null.
        entry["mtu"] = mtu ? *mtu : Json(1500);
        entry["sniff"] = true;
        entry["dns_hijack"] = true;

        Json fakeIp = objectWithRoom(5);
        // Local names are exempt from fake addresses.
        fakeIp["bypass_domains"] = { "lan", "local", "localhost", "home.arpa", "internal" };
        if (m_ownsTun) {
            fakeIp["ipv4_range"] = "198.19.0.0/16";
            fakeIp["max_entries"] = 60000;
            fakeIp["missing_family"] = "nodata";
        }
        // Comes after the block above on purpose: with both options on, the limit of 16384 entries
        // replaces 60000.
        if (m_serviceMode) {
            fakeIp["missing_family"] = "nodata";
            fakeIp["state_file"] = kFakeDnsStateFile;
            fakeIp["max_entries"] = 16384;
        }
        Json dns = objectWithRoom(2);
        dns["fake_ip"] = std::move(fakeIp);
        dns["servers"] = Json::array({ dnsServer(dnsTag) });
        entry["dns"] = std::move(dns);
        entry["rules"] = std::move(rules);
        return entry;
    }

    if (protocolValue && (protocol == "socks" || protocol == "http")) {
        const Json* listen = member(inbound, "listen");
        // Without a listen address the proxy binds to loopback, so other machines cannot reach it.
        entry["address"]
            = formatHostPort(listen ? asText(*listen) : std::string("127.0.0.1"), asText(member(inbound, "port")));
        Json layer = objectWithRoom(3);
        layer["type"] = protocol;
        const Json& accounts = asList(field(settings, "accounts"));
        if (!accounts.empty()) {
            // Only the first account is used, and an empty user or password is left out of the
            // entry.
            const Json& account = asStringMap(accounts.front());
            std::string user = asText(member(account, "user"));
            std::string pass = asText(member(account, "pass"));
            if (!user.empty())
                layer["username"] = std::move(user);
            if (!pass.empty())
                layer["password"] = std::move(pass);
        }
        entry["protocol"] = std::move(layer);
        entry["sniff"] = true;
        entry["rules"] = std::move(rules);
        return entry;
    }

    // Reached for any other protocol and for a missing one, which is reported as "inbound null".
    failTranslation("inbound " + shownText(protocolValue));
}

Json CoreConfigTranslator::dnsServer(const std::string& tag) const
{
    Json server = objectWithRoom(2);
    server["url"] = kDnsResolverUrl;
    // Queries go through a chain only when the tag is a proxy; for a freedom outbound, say, the
    // server has no client_chain.
    if (isProxyTag(tag))
        server["client_chain"] = tag;
    return server;
}

Json translateCoreConfig(const Json& document, const CoreTranslateOptions& options)
{
    // Each document gets a fresh translator, since translate() leaves its tag sets and indexes
    // filled.
    return CoreConfigTranslator(document, options).translate();
}

std::string dumpCoreConfig(const Json& config)
{
    return config.dump();
}

} // namespace vorn
