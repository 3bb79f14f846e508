/*
 * Joins two locations into one whose traffic passes through the entry before it reaches the exit.
 * The exit's document is the base: its main outbound is told to dial through a renamed copy of the
 * entry's main outbound, which is appended to the list. Neither source location is changed.
 */
#include "config/chain.h"

#include "config/assembly.h"

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const char kChainEntryTag[] = "chain-entry";

json deepCopy(const json& value)
{
    return json::parse(value.dump());
}

} // namespace

QString chainName(const QString& entry, const QString& exit)
{
    return entry + QStringLiteral(" → ") + exit;
}

std::optional<Location> buildChainLocation(const Location& entry, const Location& exit)
{
    if (!entry.isChainable() || !exit.canChain() || entry.name() == exit.name())
        return std::nullopt;
    const std::optional<json> entryOutbound = mainOutbound(entry);
    const std::optional<json> exitOutbound = mainOutbound(exit);
    if (!entryOutbound || !exitOutbound)
        return std::nullopt;

    json dialer = deepCopy(*entryOutbound);
    json document = exit.config();
    const json exitTag = exitOutbound->value("tag", json());

    // mainOutbound found the exit's outbound in this list, so it exists and is an array.
    json& outbounds = document["outbounds"];
    for (json& outbound : outbounds) {
        if (!outbound.is_object() || outbound.value("tag", json()) != exitTag)
            continue;
        // Missing or malformed objects are created on the way down; valid ones keep their other
        // settings.
        if (!outbound.contains("streamSettings") || !outbound["streamSettings"].is_object())
            outbound["streamSettings"] = json::object();
        json& streamSettings = outbound["streamSettings"];
        if (!streamSettings.contains("sockopt") || !streamSettings["sockopt"].is_object())
            streamSettings["sockopt"] = json::object();
        streamSettings["sockopt"]["dialerProxy"] = kChainEntryTag;
    }

    dialer["tag"] = kChainEntryTag;
    // The entry must connect by itself: a dialer tag from its old document could be absent here.
    const json::json_pointer sockopt("/streamSettings/sockopt");
    if (dialer.contains(sockopt) && dialer[sockopt].is_object())
        dialer[sockopt].erase("dialerProxy");
    // Appended last, since mainRoute may fall back to the first proxy outbound, which must remain
    // the exit's.
    outbounds.push_back(std::move(dialer));

    const QString name = chainName(entry.name(), exit.name());
    document["remarks"] = name.toStdString();
    return Location(name, std::move(document), ChainPair { entry.name(), exit.name() });
}

} // namespace vorn
