// Per-inbound rules, their masks, the default route, and the client groups
// (dialer chains and balancers) that rules point to.

#include "config/coreconfigtranslator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorn {

using Json = nlohmann::ordered_json;
using namespace native;

namespace {

// Keys that ruleEntry accepts; a rule it would otherwise translate fails on a key outside this
// list. "protocol" is absent because ruleEntry drops such a rule before it checks the keys.
constexpr std::array kRuleKeys { "type", "ruleTag", "inboundTag", "outboundTag", "balancerTag", "domain", "ip", "port",
    "network", "process" };
// The mere presence of one of these keys, even with an empty value, makes defaultRoute pass over a
// rule. "network" and "inboundTag" are not listed because defaultRoute judges those two by their
// values.
constexpr std::array kConditionKeys { "domain", "ip", "port", "sourcePort", "source", "sourceIP", "localIP",
    "localPort", "user", "protocol", "attrs", "process", "vlessRoute" };

// The directory part is a token that this code writes into the mask unchanged.
const char* const kGeositePath = "__VORN_FILES_DIR__/geosite.dat";
const char* const kGeoipPath = "__VORN_FILES_DIR__/geoip.dat";
// A process rule that lists nothing but this value is dropped where process rules are not allowed;
// other process names make the translation fail there.
const char* const kOutsideVpnProcess = "vorn:outside-vpn";

// The same public endpoint the connectivity check asks.
const char* const kDefaultProbeUrl = "https://www.gstatic.com/generate_204";
constexpr long long kDefaultProbeIntervalSeconds = 10;
constexpr long long kDefaultProbeTimeoutSeconds = 5;
// One day, the upper limit that urlTestParams puts on the interval.
constexpr long long kMaxProbeIntervalSeconds = 86400;
constexpr int kUrlTestTolerance = 50;

bool containsText(const std::vector<std::string>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string lowered(std::string text)
{
    // The cast to unsigned char is needed because std::tolower has undefined behaviour for
    // negative values, which bytes above 127 can be as plain char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Cuts at each comma and trims the pieces, but keeps empty ones: "80,,443" gives "80", "" and
// "443", and an empty text gives one empty piece. Callers skip the empty ones. The pieces are
// views into the given text.
std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        pieces.push_back(trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos)
            return pieces;
        start = comma + 1;
    }
}

// A rule that splits TCP from UDP does not reach the core.
bool coversBothNetworks(const Json& rule)
{
    // No network at all means no restriction. Names compare without regard to case and unknown
    // names are ignored, so "TCP,udp" covers both while "tcp" alone does not.
    const std::vector<std::string> networks = stringList(member(rule, "network"));
    if (networks.empty())
        return true;
    bool tcp = false;
    bool udp = false;
    for (const std::string& network : networks) {
        const std::string name = lowered(network);
        tcp = tcp || name == "tcp";
        udp = udp || name == "udp";
    }
    return tcp && udp;
}

Json oneValueMask(const char* key, std::string value)
{
    Json mask = objectWithRoom(1);
    mask[key] = Json::array({ std::move(value) });
    return mask;
}

// Turns one domain entry into a mask by its prefix: "domain:example.com" becomes domain_suffix
// ["example.com"], and "full:" asks for the exact name. Text without a known prefix is a keyword.
Json domainMask(const std::string& entry)
{
    // A colon at the very start leaves no prefix, so ":abc" is taken whole as a keyword.
    const size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0)
        return oneValueMask("domain_keyword", entry);
    const std::string_view prefix = std::string_view(entry).substr(0, colon);
    std::string value = entry.substr(colon + 1);

    if (prefix == "geosite") {
        Json mask = objectWithRoom(4);
        mask["path"] = kGeositePath;
        mask["format"] = "geosite_dat";
        // "geosite:name@attr" gives code "name" and attributes ["attr"]. Without '@' the position
        // is npos, and substr(0, npos) takes the whole value as the code.
        const size_t at = value.find('@');
        mask["code"] = value.substr(0, at);
        if (at != std::string::npos)
            mask["attributes"] = Json::array({ value.substr(at + 1) });
        return mask;
    }
    if (prefix == "ext")
        failTranslation("ext: domain list");
    const char* key = prefix == "domain" ? "domain_suffix"
        : prefix == "full"               ? "domain"
        : prefix == "regexp"             ? "domain_regex"
        : prefix == "keyword"            ? "domain_keyword"
                                         : nullptr;
    // An unknown prefix is treated as part of the text: "foo:bar" becomes the keyword "foo:bar",
    // not "bar".
    if (!key)
        return oneValueMask("domain_keyword", entry);
    // An empty suffix, keyword or pattern matches every domain.
    if (value.empty() && prefix != "full")
        failTranslation("empty domain entry \"" + entry + "\"");
    return oneValueMask(key, std::move(value));
}

// Turns one address entry into a mask: "geoip:!xx" gives code "xx" with reverse_match, a network
// with a slash passes unchanged, and a bare address becomes a network of one host.
Json ipMask(const std::string& entry)
{
    if (entry.starts_with("geoip:")) {
        std::string code = entry.substr(6);
        const bool negated = code.starts_with('!');
        if (negated)
            code.erase(0, 1);
        Json mask = objectWithRoom(4);
        mask["path"] = kGeoipPath;
        mask["format"] = "geoip_dat";
        mask["code"] = std::move(code);
        if (negated)
            mask["reverse_match"] = true;
        return mask;
    }
    // The prefixed forms must be handled before the address forms, because their colon would make
    // them look like IPv6 below.
    if (entry.starts_with("ext:"))
        failTranslation("ext: ip list");
    if (entry.find('/') != std::string::npos)
        return oneValueMask("ip_cidr", entry);
    return oneValueMask("ip_cidr", entry + (entry.find(':') != std::string::npos ? "/128" : "/32"));
}

// Accepts digits with an optional leading plus: "+80" gives 80, while "-1", "8a" and an empty text
// give nothing.
std::optional<long long> parseInteger(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // Eighteen digits stay below 10^18, which fits a long long, so the multiplication in the loop
    // cannot overflow.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Single ports share one mask and each range gets its own, all joined by "any". "80,443,1000-2000"
// gives destination_port [80, 443] and destination_port_range "1000:2000".
Json portMask(const std::string& text)
{
    Json ports = Json::array();
    std::vector<std::string> ranges;
    for (std::string_view piece : splitCommas(text)) {
        if (piece.empty())
            continue;
        // Ranges must be caught before parseInteger, which refuses a dash. Only the separator is
        // changed, from '-' to ':'.
        if (piece.find('-') != std::string_view::npos) {
            std::string range(piece);
            std::replace(range.begin(), range.end(), '-', ':');
            ranges.push_back(std::move(range));
            continue;
        }
        // The dereference below relies on failTranslation not returning when the piece is not a
        // number.
        const std::optional<long long> port = parseInteger(piece);
        if (!port)
            failTranslation("port " + std::string(piece));
        ports.push_back(*port);
    }
    Json parts = Json::array();
    if (!ports.empty()) {
        Json mask = objectWithRoom(1);
        mask["destination_port"] = std::move(ports);
        parts.push_back(std::move(mask));
    }
    for (std::string& range : ranges) {
        Json mask = objectWithRoom(1);
        mask["destination_port_range"] = std::move(range);
        parts.push_back(std::move(mask));
    }
    // A single part needs no "any" around it. front() yields a reference, so without the move the
    // mask would be copied.
    if (parts.size() == 1)
        return std::move(parts.front());
    Json mask = objectWithRoom(1);
    mask["any"] = std::move(parts);
    return mask;
}

// Builds one mask per entry with the given function and accepts a match on any of them. The
// wrapper stays even for a single entry.
Json anyOf(const std::vector<std::string>& entries, Json (*maskOf)(const std::string&))
{
    Json masks = Json::array();
    masks.get_ref<Json::array_t&>().reserve(entries.size());
    for (const std::string& entry : entries)
        masks.push_back(maskOf(entry));
    Json mask = objectWithRoom(1);
    mask["any"] = std::move(masks);
    return mask;
}

} // namespace

namespace native {

// Reads a list written either as an array or as one comma-separated text. Null and other kinds of
// value give an empty list, and empty items are dropped. Array items are neither split nor
// trimmed: ["a,b"] stays one item, while "a, b," gives "a" and "b".
std::vector<std::string> stringList(const Json* value)
{
    std::vector<std::string> list;
    if (!value)
        return list;
    if (value->is_array()) {
        list.reserve(value->size());
        for (const Json& item : *value) {
            std::string text = asText(item);
            if (!text.empty())
                list.push_back(std::move(text));
        }
    } else if (value->is_string()) {
        for (std::string_view piece : splitCommas(value->get_ref<const std::string&>())) {
            if (!piece.empty())
                list.emplace_back(piece);
        }
    }
    return list;
}

// Reads a decimal number with one optional unit and rounds to whole seconds: "1.5m" gives 90,
// "300ms" gives 1 and a bare "5" gives 5. Text that does not fit, such as "1h30m" or ".5s", gives
// the fallback.
long long parseDurationSeconds(const Json* value, long long fallbackSeconds)
{
    // The text is copied within this statement because trimmed returns only a view.
    const std::string text(trimmed(asText(value)));
    size_t pos = 0;
    const auto digits = [&] {
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        return pos > start;
    };
    if (!digits())
        return fallbackSeconds;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        if (!digits())
            return fallbackSeconds;
    }
    // All that follows the number must be exactly one unit. Exponents and hex forms end up here as
    // unknown units, so strtod below gets plain decimals only.
    const std::string_view unit = std::string_view(text).substr(pos);
    double scale = 1;
    if (unit == "ms")
        scale = 1.0 / 1000;
    else if (unit == "m")
        scale = 60;
    else if (unit == "h")
        scale = 3600;
    else if (!unit.empty() && unit != "s")
        return fallbackSeconds;

    const double seconds = std::strtod(text.c_str(), nullptr) * scale;
    // The result is at least one second, for "0" too.
    if (seconds < 1)
        return 1;
    // Far beyond any limit the callers apply, and still a valid integer.
    return static_cast<long long>(std::round(std::min(seconds, 1e15)));
}

} // namespace native

// Finds the target of the first rule that applies to all traffic: no inbound named, no condition
// present and both networks covered. A balancer wins over an outbound in the same rule. Nothing is
// returned when no such rule has a target.
std::optional<std::string> CoreConfigTranslator::defaultRoute(const Json& rules)
{
    for (const Json& item : rules) {
        const Json& rule = asStringMap(item);
        if (!stringList(member(rule, "inboundTag")).empty())
            continue;
        if (std::any_of(
                kConditionKeys.begin(), kConditionKeys.end(), [&](const char* key) { return rule.contains(key); }))
            continue;
        if (!coversBothNetworks(rule))
            continue;
        // The group is created here because appendAction, given this tag without a group, would
        // call defineChain, which looks up outbounds only and would fail on a balancer.
        if (const Json* balancer = member(rule, "balancerTag")) {
            std::string tag = asText(*balancer);
            defineBalancerGroup(tag);
            return tag;
        }
        if (const Json* outbound = member(rule, "outboundTag"))
            return asText(*outbound);
    }
    return std::nullopt;
}

// Process rules need service mode and, besides that, an inbound of protocol "tun" under this very
// tag.
bool CoreConfigTranslator::processRulesAllowed(const std::string& inboundTag) const
{
    if (!m_serviceMode)
        return false;
    for (const Json& item : asList(field(m_input, "inbounds"))) {
        const Json& inbound = asStringMap(item);
        if (asText(member(inbound, "tag")) == inboundTag && asText(member(inbound, "protocol")) == "tun")
            return true;
    }
    return false;
}

// Collects the entries that apply to one inbound, in rule order, and ends with a catch-all to
// fallbackTag. The cache is indexed by position, so each call in a translation must pass the same
// rules.
Json CoreConfigTranslator::inboundRules(
    const std::string& inboundTag, const Json& rules, const std::string& fallbackTag, bool lastUse)
{
    const bool processAllowed = processRulesAllowed(inboundTag);
    // A rule gives the same entry on every inbound it applies to, given whether
    // process rules are allowed there; it is worked out once per translation.
    std::vector<RuleOutcome>& outcomes = m_ruleOutcomes[processAllowed ? 1 : 0];
    // Results from earlier calls survive this, since resizing to the same length changes nothing.
    outcomes.resize(rules.size());
    Json entries = Json::array();
    entries.get_ref<Json::array_t&>().reserve(rules.size() + 1);

    for (size_t i = 0; i < rules.size(); ++i) {
        const Json& rule = asStringMap(rules[i]);
        // A missing or empty inboundTag applies to every inbound. A rule for other inbounds is
        // skipped before translation, so it cannot fail the translation here.
        if (const Json* tags = member(rule, "inboundTag")) {
            const std::vector<std::string> inboundTags = stringList(tags);
            if (!inboundTags.empty() && !containsText(inboundTags, inboundTag))
                continue;
        }
        RuleOutcome& outcome = outcomes[i];
        // The flag is separate from the entry because null is a valid result, meaning that the
        // rule is dropped.
        if (!outcome.known) {
            outcome.entry = ruleEntry(rule, processAllowed);
            outcome.known = true;
        }
        if (outcome.entry.is_null())
            continue;
        // Moving saves a copy but leaves null in the cache while the slot stays known, so a later
        // call using the same cache would silently lose the rule. Pass lastUse only when no such
        // call follows.
        if (lastUse)
            entries.push_back(std::move(outcome.entry));
        else
            entries.push_back(outcome.entry);
    }

    Json fallback = objectWithRoom(3);
    fallback["masks"] = anyDestination();
    appendAction(fallback, fallbackTag);
    entries.push_back(std::move(fallback));
    return entries;
}

// Translates one rule. Null tells inboundRules to leave the rule out, while failTranslation gives
// up because the rule cannot be expressed. The checks that drop a rule come before the check of
// its keys, so a dropped rule does not fail over an unknown field.
Json CoreConfigTranslator::ruleEntry(const Json& rule, bool processAllowed)
{
    const Json* balancerValue = member(rule, "balancerTag");
    const Json* outboundValue = member(rule, "outboundTag");
    if (!balancerValue && !outboundValue)
        failTranslation("rule without outboundTag");
    const std::string outboundTag = asText(outboundValue);
    // The outbound tag is checked even when a balancer is also given, although the balancer
    // decides the target below.
    if (outboundValue && m_loopbackTags.contains(outboundTag))
        failTranslation("rule to loopback " + outboundTag);
    if (outboundValue && m_dnsTags.contains(outboundTag))
        return {};
    if (rule.contains("protocol"))
        return {};
    if (!coversBothNetworks(rule))
        return {};

    std::vector<std::string> process = stringList(member(rule, "process"));
    if (!process.empty()) {
        // With process rules not allowed, a list holding only the outside-VPN value drops the
        // rule, but one ordinary name beside it leads to the failure below. With them allowed,
        // both kinds go on to the output.
        const bool outsideOnly = std::all_of(
            process.begin(), process.end(), [](const std::string& item) { return item == kOutsideVpnProcess; });
        const std::string ruleTag = asText(member(rule, "ruleTag"));
        if (!processAllowed && outsideOnly)
            return {};
        // Rules with these two tags are dropped even where process rules are allowed.
        if (ruleTag == "tun-own" || ruleTag == "tun-other-vpn")
            return {};
        if (!processAllowed)
            failTranslation("per-app routing (process rules)");
    }

    // Ignoring an unknown condition would let the rule match more traffic than it asks for, so the
    // translation fails instead.
    for (const auto& key : rule.items()) {
        if (!isOneOf(kRuleKeys, key.key()))
            failTranslation("rule field " + key.key());
    }

    Json entry = objectWithRoom(4);
    entry["masks"] = ruleMasks(rule);
    if (!process.empty()) {
        Json list = Json::array();
        for (std::string& name : process)
            list.push_back(std::move(name));
        entry["process"] = std::move(list);
    }
    if (balancerValue) {
        const std::string balancerTag = asText(*balancerValue);
        defineBalancerGroup(balancerTag);
        entry["action"] = "allow";
        entry["client_chain"] = balancerTag;
    } else {
        appendAction(entry, outboundTag);
    }
    return entry;
}

// Writes the action for a target: blackhole tags block, freedom tags allow with no client_chain,
// and any other tag is allowed through the client group of that name.
void CoreConfigTranslator::appendAction(Json& entry, const std::string& tag)
{
    if (m_blackholeTags.contains(tag)) {
        entry["action"] = "block";
    } else if (m_freedomTags.contains(tag)) {
        entry["action"] = "allow";
    } else {
        // Groups are created on first use. The test also finds balancer groups, which defineChain
        // could not build.
        if (!hasClientGroup(tag))
            defineChain(tag);
        entry["action"] = "allow";
        entry["client_chain"] = tag;
    }
}

// Conditions of different kinds must all hold, while entries within one kind are alternatives.
// Domains plus a port give "all" over an "any" of domain masks and a port mask.
Json CoreConfigTranslator::ruleMasks(const Json& rule) const
{
    Json parts = Json::array();
    for (const char* key : { "domain", "ip" }) {
        if (!rule.contains(key))
            continue;
        const std::vector<std::string> entries = stringList(member(rule, key));
        // Matching no condition would make the rule a catch-all.
        if (entries.empty())
            failTranslation(std::string("empty rule field ") + key);
        // The string_view makes this compare text; two plain char pointers would compare
        // addresses.
        parts.push_back(anyOf(entries, key == std::string_view("domain") ? domainMask : ipMask));
    }
    if (const Json* port = member(rule, "port"))
        parts.push_back(portMask(asText(*port)));

    // Reached by rules that limit only the network or the process, or that have no condition at
    // all.
    if (parts.empty())
        return anyDestination();
    if (parts.size() == 1)
        return std::move(parts.front());
    Json mask = objectWithRoom(1);
    mask["all"] = std::move(parts);
    return mask;
}

// Stores a client group for an outbound, after the groups of the outbounds it dials through. If A
// has dialerProxy B, group B is stored first and A becomes the chain ["B", A's own settings].
void CoreConfigTranslator::defineChain(const std::string& tag, std::vector<std::string> visited)
{
    if (hasClientGroup(tag))
        return;
    // A group is stored only once its dialers are done, so the check above cannot see a loop still
    // in progress. For A to B to A, the third call finds A in visited and fails instead of
    // recursing forever.
    if (containsText(visited, tag))
        failTranslation("dialerProxy cycle at " + tag);
    const auto found = m_outboundIndex.find(tag);
    if (found == m_outboundIndex.end())
        failTranslation("unknown outbound " + tag);
    const Json& outbound = *m_outbounds[found->second].second;
    Json native = translateOutbound(outbound);

    const Json& sockopt = asStringMap(field(asStringMap(field(outbound, "streamSettings")), "sockopt"));
    const std::string dialer = asText(member(sockopt, "dialerProxy"));
    Json entry = objectWithRoom(2);
    entry["client_group"] = tag;
    if (dialer.empty()) {
        entry["client_chain"] = std::move(native);
    } else {
        if (!isProxyTag(dialer))
            failTranslation("dialerProxy to " + dialer);
        // Only an outbound that has a dialer is tested, so hysteria2 without a dialer can still
        // serve as the dialer of another.
        if (asText(member(asStringMap(field(native, "protocol")), "type")) == "hysteria2")
            failTranslation("Hysteria can only be the entry server of a chain");
        visited.push_back(tag);
        defineChain(dialer, std::move(visited));
        Json chain = objectWithRoom(1);
        chain["chain"] = Json::array({ dialer, std::move(native) });
        entry["client_chain"] = std::move(chain);
    }
    // The dialer was stored first, so it precedes this entry in the output.
    addClientGroup(tag, std::move(entry));
}

// Stores a group for a balancer whose members are the proxy outbounds with a tag starting with one
// of the selector prefixes. A selector "eu" takes "eu-1" and "eu-2" in outbound order.
void CoreConfigTranslator::defineBalancerGroup(const std::string& tag)
{
    if (hasClientGroup(tag))
        return;
    const auto found = m_balancers.find(tag);
    if (found == m_balancers.end())
        failTranslation("unknown balancer " + tag);
    const Json& balancer = *found->second;

    const std::vector<std::string> prefixes = stringList(member(balancer, "selector"));
    std::vector<std::string> members;
    for (const auto& [outboundTag, outbound] : m_outbounds) {
        if (!isProxyTag(outboundTag))
            continue;
        // A tag matching several prefixes is added once. Empty prefixes, which would match every
        // tag, were already dropped by stringList.
        if (std::any_of(prefixes.begin(), prefixes.end(),
                [&](const std::string& prefix) { return outboundTag.starts_with(prefix); }))
            members.push_back(outboundTag);
    }
    if (members.empty())
        failTranslation("balancer " + tag + " has no members");
    // Chains below refer to members by tag alone, so the group of each member has to be stored
    // before this one.
    for (const std::string& memberTag : members)
        defineChain(memberTag);

    Json chains = Json::array();
    chains.get_ref<Json::array_t&>().reserve(members.size());
    for (const std::string& memberTag : members) {
        Json chain = objectWithRoom(1);
        chain["chain"] = Json::array({ memberTag });
        chains.push_back(std::move(chain));
    }

    const std::string strategy = textOr(asStringMap(field(balancer, "strategy")), "type", "random");
    Json entry = objectWithRoom(8);
    entry["client_group"] = tag;
    // Only these two strategies measure the members. For any other, including the default
    // "random", the type and probe fields are left out.
    if (strategy == "leastPing" || strategy == "leastLoad") {
        const UrlTestParams params = urlTestParams();
        entry["type"] = "url-test";
        entry["url"] = params.url;
        // The interval is in seconds but the timeout is in milliseconds.
        entry["interval"] = params.intervalSeconds;
        entry["timeout"] = params.timeoutMs;
        entry["tolerance"] = kUrlTestTolerance;
        entry["lazy"] = false;
    }
    entry["client_chains"] = std::move(chains);
    addClientGroup(tag, std::move(entry));
}

// Takes the probe settings from burstObservatory first, then from observatory, then from the
// defaults. Only burstObservatory can supply a timeout.
CoreConfigTranslator::UrlTestParams CoreConfigTranslator::urlTestParams() const
{
    const Json& pingConfig = asStringMap(field(asStringMap(field(m_input, "burstObservatory")), "pingConfig"));
    const Json& observatory = asStringMap(field(m_input, "observatory"));

    UrlTestParams params;
    params.url = asText(member(pingConfig, "destination"));
    if (params.url.empty())
        params.url = asText(member(observatory, "probeURL"));
    if (params.url.empty())
        params.url = kDefaultProbeUrl;

    // An interval found here wins even if it cannot be parsed; the default is then used, not
    // probeInterval.
    const Json* interval = member(pingConfig, "interval");
    params.intervalSeconds = std::clamp(
        parseDurationSeconds(interval ? interval : member(observatory, "probeInterval"), kDefaultProbeIntervalSeconds),
        1LL, kMaxProbeIntervalSeconds);
    // The timeout may not exceed the interval: "5s" with an interval of "2s" gives 2000. The
    // interval is at least 1, which keeps the upper bound above the lower, as std::clamp requires.
    // The largest parsed value, 10^15 seconds, still fits after the multiplication.
    params.timeoutMs
        = std::clamp(parseDurationSeconds(member(pingConfig, "timeout"), kDefaultProbeTimeoutSeconds) * 1000, 1LL,
            params.intervalSeconds * 1000);
    return params;
}

} // namespace vorn
