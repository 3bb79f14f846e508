#pragma once

#include "config/translator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorn {

namespace native {
using Json = nlohmann::ordered_json;
}

// The state of one translation of an assembled document into the core's native
// configuration. Made per call and thrown away; it only reads the document, which
// must outlive it.
class CoreConfigTranslator {
public:
    using Json = nlohmann::ordered_json;

    CoreConfigTranslator(const Json& input, const CoreTranslateOptions& options);

    // Client-group entries first, then one entry per inbound.
    Json translate();

private:
    // Inbounds and DNS.
    Json translateInbound(const Json& inbound, Json rules, const std::string& dnsTag) const;
    Json dnsServer(const std::string& tag) const;
    bool isProxyTag(const std::string& tag) const;

    // Rules and client groups.
    std::optional<std::string> defaultRoute(const Json& rules);
    // lastUse: no later inbound with the same process-rule permission follows,
    // so the worked-out entries can be moved out.
    Json inboundRules(const std::string& inboundTag, const Json& rules, const std::string& fallbackTag, bool lastUse);
    // The entry of one rule that applies to an inbound, or null when the rule
    // does not reach the core.
    Json ruleEntry(const Json& rule, bool processAllowed);
    void appendAction(Json& entry, const std::string& tag);
    Json ruleMasks(const Json& rule) const;
    bool processRulesAllowed(const std::string& inboundTag) const;
    void defineChain(const std::string& tag, std::vector<std::string> visited = {});
    void defineBalancerGroup(const std::string& tag);
    bool hasClientGroup(const std::string& tag) const { return m_groupIndex.contains(tag); }
    void addClientGroup(const std::string& tag, Json entry);

    struct UrlTestParams {
        long long intervalSeconds;
        long long timeoutMs;
        std::string url;
    };
    UrlTestParams urlTestParams() const;

    // Outbound protocols.
    Json translateOutbound(const Json& outbound) const;
    Json translateSocksHttp(
        const std::string& tag, const std::string& protocol, const Json& settings, const Json& streamSettings) const;
    Json translateHysteria(const std::string& tag, const Json& settings, const Json& streamSettings) const;
    Json translateVless(const std::string& tag, const Json& settings, const Json& streamSettings) const;
    Json wrapXhttp(const std::string& tag, const Json& streamSettings, Json inner) const;
    void checkFinalmask(const std::string& tag, const Json& streamSettings) const;

    const Json& m_input;
    bool m_ownsTun;
    bool m_macOs;
    bool m_serviceMode;

    // Output entries of the client groups in definition order, indexed by tag.
    std::vector<Json> m_clientGroups;
    std::unordered_map<std::string, size_t> m_groupIndex;

    std::unordered_set<std::string> m_freedomTags;
    std::unordered_set<std::string> m_blackholeTags;
    std::unordered_set<std::string> m_dnsTags;
    std::unordered_set<std::string> m_loopbackTags;

    // Outbounds with a non-empty tag in document order; a repeated tag keeps the
    // first place and the last object.
    std::vector<std::pair<std::string, const Json*>> m_outbounds;
    std::unordered_map<std::string, size_t> m_outboundIndex;
    std::unordered_map<std::string, const Json*> m_balancers;

    struct RuleOutcome {
        bool known = false;
        Json entry;
    };
    // Per rule, without and with process rules allowed.
    std::vector<RuleOutcome> m_ruleOutcomes[2];
};

// Readers of the document, shared by the translator's parts.
namespace native {

template <size_t N> bool isOneOf(const std::array<const char*, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every nested object is read through
// asStringMap, so a missing or malformed object reads as empty.
const Json& asStringMap(const Json& value);
// The items of a list; anything else reads as an empty list.
const Json& asList(const Json& value);
// The member's value, or a null value when the key is missing.
const Json& field(const Json& object, std::string_view key);
// The member's value, or nullptr when the key is missing or null.
const Json* member(const Json& object, std::string_view key);
// A value as text: a string itself, a number in decimal, a missing value empty.
std::string asText(const Json& value);
std::string asText(const Json* value);
// As asText, but a missing value reads "null" (for messages).
std::string shownText(const Json* value);
// The member as text, or the fallback when it is missing.
std::string textOr(const Json& object, std::string_view key, std::string_view fallback);

std::string formatHostPort(const std::string& host, const std::string& port);
// A list of texts from a JSON list or a comma-separated text. Empty pieces are
// dropped: an empty keyword or selector prefix would match everything.
std::vector<std::string> stringList(const Json* value);
long long parseDurationSeconds(const Json* value, long long fallbackSeconds);

// An empty object with room for its keys. Adding a key past the room copies
// every value already in it, which is costly for nested masks and chains.
Json objectWithRoom(size_t keys);
// The mask that matches every destination.
Json anyDestination();

[[noreturn]] void failTranslation(const std::string& message);

} // namespace native

} // namespace vorn
