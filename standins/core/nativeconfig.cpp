/*
 * Turns the JSON text of a native configuration into a CoreConfig, or throws ConfigError at the
 * first thing it does not accept. parseCoreConfig sorts the list's entries into client groups, the
 * API entry and inbounds; GroupResolver then flattens the groups into hop lists, and after that
 * the inbounds are parsed and their group names looked up. This order lets an inbound name a group
 * defined further down the list. Unknown keys are refused, so a setting that is not understood
 * stops the load instead of being ignored.
 */
#include "standins/core/nativeconfig.h"

#include <set>

namespace vorn::standin {

using json = nlohmann::ordered_json;

namespace {

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

QString keyList(const json& object)
{
    QStringList keys;
    for (const auto& [key, value] : object.items())
        keys.append(qtext(key));
    return keys.join(u',');
}

// Throws on the first key that is not in the list. A parser below that learns a new key must also
// add it to the list it passes in, or configurations using that key are refused.
void allowOnly(const json& object, std::initializer_list<const char*> keys, const QString& what)
{
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* allowed : keys)
            known = known || key == allowed;
        if (!known)
            throw ConfigError(what + ": unknown key " + qtext(key));
    }
}

// A missing key and an empty string both come back as empty text, so a caller that must tell them
// apart checks contains() itself, as parseRules does for client_chain. A key holding null or a
// number throws.
QString optionalText(const json& object, const char* key, const QString& what)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (!it->is_string())
        throw ConfigError(what + ": " + QLatin1String(key) + " is not text");
    return qtext(it->get<std::string>());
}

HostPort addressOf(const json& object, const char* key, const QString& what)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw ConfigError(what + " without " + QLatin1String(key));
    const auto address = parseHostPort(qtext(it->get<std::string>()));
    if (!address)
        throw ConfigError(what + ": bad address " + qtext(it->get<std::string>()));
    return *address;
}

// Flattens the client groups into hop lists, following references between
// groups and refusing what cannot be carried.
class GroupResolver {
public:
    explicit GroupResolver(std::map<QString, json> raw)
        : m_raw(std::move(raw))
    {
    }

    // Resolves every group, also those no rule uses, so a broken one still stops the load. Groups
    // already flattened as part of another return at once.
    std::map<QString, std::vector<Hop>> resolveAll()
    {
        for (const auto& [tag, definition] : m_raw)
            resolve(tag);
        return m_resolved;
    }

private:
    // Flattens one group, depth first, and remembers the result. A tag stays in m_visiting while
    // its group is being worked on, so meeting it again means a cycle: if a names b and b names a,
    // the second resolve(a) throws. No stored list is empty, because each outbound gives one hop
    // and empty chains and member lists are refused; ProxyInbound::decide relies on that, as it
    // uses an empty list for a direct connection.
    const std::vector<Hop>& resolve(const QString& tag)
    {
        // This lookup comes before the cycle check, so two groups may share a third: its second
        // use finds the finished list.
        if (const auto done = m_resolved.find(tag); done != m_resolved.end())
            return done->second;
        const auto raw = m_raw.find(tag);
        if (raw == m_raw.end())
            throw ConfigError("unknown client group " + tag);
        if (!m_visiting.insert(tag).second)
            throw ConfigError("client group cycle at " + tag);
        const QString what = "client group " + tag;
        const json& definition = raw->second;
        std::vector<Hop> hops;
        if (definition.contains("client_chain")) {
            allowOnly(definition, { "client_group", "client_chain" }, what);
            hops = flatten(definition["client_chain"], what);
        } else if (definition.contains("client_chains")) {
            // Of these keys, url, interval, timeout, tolerance and lazy are accepted but not read;
            // the first member is taken whatever they say.
            allowOnly(definition,
                { "client_group", "type", "url", "interval", "timeout", "tolerance", "lazy", "client_chains" }, what);
            const json& members = definition["client_chains"];
            if (!members.is_array() || members.empty())
                throw ConfigError(what + " has no members");
            const QString type = optionalText(definition, "type", what);
            if (!type.isEmpty() && type != QLatin1String("url-test"))
                throw ConfigError(what + ": group type " + type);
            // Every member must be carriable, even those never chosen.
            for (const json& member : members) {
                std::vector<Hop> memberHops = flatten(member, what);
                if (hops.empty())
                    hops = std::move(memberHops);
            }
        } else {
            throw ConfigError(what + " without client_chain");
        }
        // Counts over the flattened list, so hops from referenced groups are included: a chain of
        // two groups with one TLS hop each gives 2 and is refused.
        int tlsHops = 0;
        for (const Hop& hop : hops)
            tlsHops += hop.tls ? 1 : 0;
        if (tlsHops > 1)
            throw ConfigError(what + ": more than one TLS proxy in one chain");
        m_visiting.erase(tag);
        return m_resolved[tag] = std::move(hops);
    }

    // A chain item has one of three forms: text names another group, an object with chain joins
    // its items in order, and any other object is a single outbound. A chain of a group with hops
    // A and B followed by outbound C gives A, B, C.
    std::vector<Hop> flatten(const json& value, const QString& what)
    {
        if (value.is_string())
            return resolve(qtext(value.get<std::string>()));
        if (!value.is_object())
            throw ConfigError(what + ": chain item " + qtext(value.dump()));
        if (value.contains("chain")) {
            allowOnly(value, { "chain" }, what);
            if (!value["chain"].is_array() || value["chain"].empty())
                throw ConfigError(what + ": empty chain");
            std::vector<Hop> hops;
            for (const json& item : value["chain"]) {
                std::vector<Hop> more = flatten(item, what);
                hops.insert(hops.end(), more.begin(), more.end());
            }
            return hops;
        }
        return { outbound(value, what) };
    }

    // Reads one proxy. The plain form has socks or http directly under protocol; the TLS form has
    // tls there and http one level deeper. layer follows that nesting, so the login is read from
    // the innermost object in both forms.
    static Hop outbound(const json& value, const QString& what)
    {
        const json protocol = value.contains("protocol") ? value["protocol"] : json();
        const QString type = protocol.is_object() ? optionalText(protocol, "type", what) : QString();
        // These types are tested before allowOnly runs, since keys of their own would otherwise be
        // reported as unknown and hide the real reason.
        if (type == QLatin1String("hysteria2"))
            throw ConfigError(what + ": cannot carry a Hysteria 2 outbound");
        if (type == QLatin1String("vless") || type == QLatin1String("reality") || type == QLatin1String("xhttp"))
            throw ConfigError(what + ": cannot carry a VLESS outbound");
        allowOnly(value, { "address", "protocol" }, what);
        if (!protocol.is_object())
            throw ConfigError(what + ": outbound without protocol");
        Hop hop;
        hop.address = addressOf(value, "address", what + " outbound");
        const json* layer = &value["protocol"];
        if (type == QLatin1String("tls")) {
            allowOnly(*layer, { "type", "sni_hostname", "verify", "alpn_protocols", "protocol" }, what);
            hop.tls = true;
            hop.sniHostname = optionalText(*layer, "sni_hostname", what);
            if (hop.sniHostname.isEmpty())
                hop.sniHostname = hop.address.host;
            if (layer->contains("verify")) {
                if (!(*layer)["verify"].is_boolean())
                    throw ConfigError(what + ": verify is not a bool");
                hop.verify = (*layer)["verify"].get<bool>();
            }
            if (layer->contains("alpn_protocols"))
                throw ConfigError(what + ": cannot carry a VLESS outbound");
            // layer may become null here. inner is then empty and the last check of this block
            // throws, so the code after the block does not dereference a null pointer.
            layer = layer->contains("protocol") ? &(*layer)["protocol"] : nullptr;
            const QString inner = layer && layer->is_object() ? optionalText(*layer, "type", what) : QString();
            if (inner == QLatin1String("vless") || inner == QLatin1String("xhttp"))
                throw ConfigError(what + ": cannot carry a VLESS outbound");
            if (inner != QLatin1String("http"))
                throw ConfigError(what + ": cannot carry TLS around " + (inner.isEmpty() ? "nothing" : inner));
        }
        const QString kind = optionalText(*layer, "type", what);
        if (kind == QLatin1String("socks"))
            hop.kind = Hop::Kind::Socks;
        else if (kind == QLatin1String("http"))
            hop.kind = Hop::Kind::Http;
        else
            throw ConfigError(what + ": unknown outbound protocol " + (kind.isEmpty() ? "null" : kind));
        allowOnly(*layer, { "type", "username", "password" }, what);
        hop.user = optionalText(*layer, "username", what);
        hop.password = optionalText(*layer, "password", what);
        return hop;
    }

    std::map<QString, json> m_raw;
    std::map<QString, std::vector<Hop>> m_resolved;
    // Tags whose resolve() call is still running.
    std::set<QString> m_visiting;
};

// Keeps the rules in file order, which InboundEntry::route depends on. Group names are stored
// unchecked and compared with the resolved groups by parseCoreConfig. An empty list passes, and
// then no destination matches.
std::vector<RuleEntry> parseRules(const json& entry, bool processAllowed, const QString& what, GeoCache& geo)
{
    const auto it = entry.find("rules");
    if (it == entry.end() || !it->is_array())
        throw ConfigError(what + " without rules");
    std::vector<RuleEntry> rules;
    for (const json& rule : *it) {
        if (!rule.is_object() || !rule.contains("masks"))
            throw ConfigError(what + ": rule without masks");
        allowOnly(rule, { "masks", "process", "action", "client_chain" }, what + " rule");
        // RuleEntry has no field for the process list, so on a proxy inbound such a rule would
        // apply to whatever program connects. An empty list restricts nothing and is accepted
        // everywhere.
        if (rule.contains("process")) {
            if (!rule["process"].is_array())
                throw ConfigError(what + ": process is not a list");
            if (!rule["process"].empty() && !processAllowed)
                throw ConfigError(what + ": process rules on a proxy inbound");
        }
        RuleEntry parsed;
        parsed.mask = Mask::parse(rule["masks"], geo);
        const QString action = optionalText(rule, "action", what);
        const QString chain = optionalText(rule, "client_chain", what);
        if (action == QLatin1String("block")) {
            if (rule.contains("client_chain"))
                throw ConfigError(what + ": block rule with client_chain");
            parsed.action = RuleEntry::Action::Block;
        } else if (action == QLatin1String("allow")) {
            // The presence of client_chain, not its text, makes this a Group rule: allow alone is
            // Direct, allow with client_chain p is Group p.
            parsed.action = rule.contains("client_chain") ? RuleEntry::Action::Group : RuleEntry::Action::Direct;
            parsed.group = chain;
        } else {
            throw ConfigError(what + ": rule action " + (action.isEmpty() ? "null" : action));
        }
        rules.push_back(std::move(parsed));
    }
    return rules;
}

// The caller must have seen a protocol key, because operator[] on a const object requires the key
// to exist. sniff is accepted but not read.
InboundEntry parseProxyInbound(const json& entry, GeoCache& geo)
{
    const QString what = QStringLiteral("inbound");
    allowOnly(entry, { "address", "protocol", "sniff", "rules" }, what);
    InboundEntry inbound;
    inbound.address = addressOf(entry, "address", what);
    const QString name = what + ' ' + inbound.address.text();
    const json& protocol = entry["protocol"];
    if (!protocol.is_object())
        throw ConfigError(name + ": protocol is not an object");
    const QString type = optionalText(protocol, "type", name);
    if (type == QLatin1String("socks"))
        inbound.kind = InboundEntry::Kind::Socks;
    else if (type == QLatin1String("http"))
        inbound.kind = InboundEntry::Kind::Http;
    else
        throw ConfigError(name + ": inbound protocol " + (type.isEmpty() ? "null" : type));
    allowOnly(protocol, { "type", "username", "password" }, name);
    inbound.user = optionalText(protocol, "username", name);
    inbound.password = optionalText(protocol, "password", name);
    inbound.rules = parseRules(entry, false, name, geo);
    return inbound;
}

// Used for an entry with mtu but no protocol. Just kind and rules are filled in; the other allowed
// keys are not read.
InboundEntry parseTunInbound(const json& entry, GeoCache& geo)
{
    const QString what = QStringLiteral("tun inbound");
    allowOnly(entry,
        { "device_name", "auto_route", "addresses", "device_fd", "mtu", "sniff", "dns_hijack", "dns", "rules" }, what);
    InboundEntry inbound;
    inbound.kind = InboundEntry::Kind::Tun;
    // Per-application rules belong to the phone's TUN inbound; nothing is
    // carried through this one, so they are read and kept aside.
    inbound.rules = parseRules(entry, true, what, geo);
    return inbound;
}

} // namespace

// A broad mask placed first hides the rules after it. The result points into rules, so it is valid
// while that vector stays unchanged.
const RuleEntry* InboundEntry::route(const Destination& destination) const
{
    for (const RuleEntry& rule : rules)
        if (rule.mask.matches(destination))
            return &rule;
    return nullptr;
}

CoreConfig parseCoreConfig(const QByteArray& text, GeoCache& geo)
{
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value
    // and is reported as a ConfigError like the rest.
    const json document = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (document.is_discarded())
        throw ConfigError(QStringLiteral("the configuration is not JSON"));
    if (!document.is_array())
        throw ConfigError(QStringLiteral("the configuration is not a JSON list"));

    CoreConfig config;
    std::map<QString, json> rawGroups;
    std::vector<const json*> inbounds;
    int index = 0;
    for (const json& entry : document) {
        ++index;
        if (!entry.is_object())
            throw ConfigError("entry " + QString::number(index) + " is not an object");
        // The first key that fits decides the kind of entry. One with both client_group and
        // protocol is taken as a group, and GroupResolver then refuses it.
        if (entry.contains("client_group")) {
            const auto& tag = entry["client_group"];
            if (!tag.is_string())
                throw ConfigError(QStringLiteral("client_group is not text"));
            // emplace leaves an existing tag untouched and returns false, so a duplicate is caught
            // instead of replacing the first definition.
            if (!rawGroups.emplace(qtext(tag.get<std::string>()), entry).second)
                throw ConfigError("client group " + qtext(tag.get<std::string>()) + " defined twice");
        } else if (entry.contains("clash_api_address")) {
            allowOnly(entry, { "clash_api_address", "secret" }, QStringLiteral("clash_api_address"));
            if (config.api)
                throw ConfigError(QStringLiteral("a second clash_api_address"));
            ApiEntry api;
            api.address = addressOf(entry, "clash_api_address", QStringLiteral("clash_api_address"));
            api.secret = optionalText(entry, "secret", QStringLiteral("clash_api_address"));
            // The API shows traffic to whoever asks; without a secret nobody may.
            if (api.secret.isEmpty())
                throw ConfigError(QStringLiteral("clash_api_address without secret"));
            config.api = api;
        } else if (entry.contains("protocol") || entry.contains("mtu")) {
            inbounds.push_back(&entry);
        } else {
            throw ConfigError("unknown entry with keys " + keyList(entry));
        }
    }

    config.groups = GroupResolver(std::move(rawGroups)).resolveAll();
    for (const json* entry : inbounds) {
        InboundEntry inbound
            = entry->contains("protocol") ? parseProxyInbound(*entry, geo) : parseTunInbound(*entry, geo);
        // This check lets ProxyInbound::decide look a group up with at() and not handle a miss.
        for (const RuleEntry& rule : inbound.rules)
            if (rule.action == RuleEntry::Action::Group && !config.groups.contains(rule.group))
                throw ConfigError("unknown client group " + rule.group);
        config.inbounds.push_back(std::move(inbound));
    }
    if (config.inbounds.empty())
        throw ConfigError(QStringLiteral("no inbounds"));
    return config;
}

} // namespace vorn::standin
