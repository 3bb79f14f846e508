#pragma once

#include "config/localendpoint.h"
#include "config/location.h"
#include "config/routingconfig.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace vorn {

// Outbound protocols that carry no traffic to a server.
bool isServiceProtocol(const QString& protocol);
// An outbound with a text tag and a protocol that goes to a server.
bool isProxyOutbound(const nlohmann::ordered_json& outbound);
// A JSON value as text: strings as they are, other values in their JSON form.
QString jsonText(const nlohmann::ordered_json& value);
// A JSON list of the texts.
nlohmann::ordered_json jsonTextArray(const QStringList& texts);
// A list of texts as the translator reads one: a list's items, or the
// comma-separated pieces of a non-empty text; anything else gives nothing.
QStringList jsonTextList(const nlohmann::ordered_json& value);
// The object entries of value[key] when that is a list, else nothing.
nlohmann::ordered_json objectList(const nlohmann::ordered_json& value, const char* key);

// The desktop's local proxy ports; tests move them off the fixed ones.
struct DesktopProxyPorts {
    int socks = 2080;
    int http = 2081;
};

// The application's own inbounds.
nlohmann::ordered_json tunInbound(int mtu);
nlohmann::ordered_json socksInbound(int port = DesktopProxyPorts().socks);
nlohmann::ordered_json httpInbound(int port = DesktopProxyPorts().http);

// The location's document with the given inbounds; rules bound only to the
// document's own inbounds are dropped. The location's document is not changed.
nlohmann::ordered_json mergeLocationConfig(const Location& location, const nlohmann::ordered_json& inbounds);
// The document with only the rules that have no matching conditions.
nlohmann::ordered_json keepUnconditionalRules(const nlohmann::ordered_json& document);

// The route of the location's unconditional traffic: {balancerTag} or {outboundTag}.
std::optional<nlohmann::ordered_json> mainRoute(
    const nlohmann::ordered_json& rules, const nlohmann::ordered_json& outbounds);
// The outbound object through which the main route leaves; none for a balancer.
std::optional<nlohmann::ordered_json> mainOutbound(const Location& location);
std::optional<nlohmann::ordered_json> mainOutbound(const nlohmann::ordered_json& document);
bool hasMainOutbound(const nlohmann::ordered_json& document);

// The assembled documents that the builders below translate.
nlohmann::ordered_json desktopDocument(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, const LocationLookup& lookup, bool tun,
    const DesktopProxyPorts& ports = {});
nlohmann::ordered_json serviceDocument(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, int mtu, const std::optional<LanProxySettings>& lan,
    const LocationLookup& lookup);
nlohmann::ordered_json probeDocument(const Location& location, const LocalEndpoint& endpoint);

// Native configuration of the desktop core; throws CoreConfigError.
QString buildDesktopConfig(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint, const LocationLookup& lookup, bool tun,
    const DesktopProxyPorts& ports = {});

// Native configuration of the Android VPN service; throws CoreConfigError.
QString buildServiceConfig(const Location& location, const RoutingConfig& routing,
    const std::optional<LocalEndpoint>& endpoint = std::nullopt, int mtu = 9000,
    const std::optional<LanProxySettings>& lan = std::nullopt, const LocationLookup& lookup = {});

// Native configuration of a probe core listening on the endpoint alone.
QString buildProbeConfig(const Location& location, const LocalEndpoint& endpoint);

} // namespace vorn
