// Translation of the proxy outbounds into native outbound objects. Whatever the
// native format cannot express is refused rather than silently weakened.

#include "config/coreconfigtranslator.h"

#include <algorithm>
#include <array>

namespace vorn {

using Json = nlohmann::ordered_json;
using namespace native;

namespace {

// Keys wrapXhttp() admits inside "extra"; one that is not listed ends the translation. Listing a
// key only admits it: writing it to the native layer takes a separate line there.
constexpr std::array kXhttpExtraKeys { "noSSEHeader", "uplinkDataKey", "xPaddingBytes", "uplinkChunkSize",
    "uplinkHTTPMethod", "scMaxEachPostBytes", "uplinkDataPlacement", "scMinPostsIntervalMs", "headers", "noGRPCHeader",
    "xPaddingObfsMode", "xPaddingKey", "xPaddingHeader", "xPaddingPlacement", "xPaddingMethod", "sessionIDPlacement",
    "seqPlacement", "scMaxBufferedPosts", "scStreamUpServerSecs", "serverMaxHeaderBytes", "xmux" };
// Keys admitted directly in the xhttp settings. "extra" has to be among them because the check
// walks over it like the others, and the names shared with kXhttpExtraKeys may stand in either
// place.
constexpr std::array kXhttpKeys { "mode", "host", "path", "extra", "headers", "xPaddingBytes", "scMaxEachPostBytes",
    "scMinPostsIntervalMs", "noGRPCHeader" };
constexpr std::array kXhttpModes { "auto", "packet-up", "stream-up", "stream-one" };

// Written into each reality layer, whatever the document holds.
const char* const kRealityFingerprint = "firefox";
// The one non-empty flow that translateVless() accepts.
const char* const kVisionFlow = "xtls-rprx-vision";

// An accepted range, both ends included, for one integer setting. The position in kQuicParams
// matters too, since translateHysteria() picks the results by index.
struct QuicParam {
    const char* name;
    long long low;
    long long high;
    // Replaces an explicit 0 before the range is tested: maxIdleTimeout 0 becomes 30, and
    // keepAlivePeriod 0 stays 0 although its lowest value is 2.
    long long zeroValue;
};
// The four windows come first: they are read and tested before the timers.
constexpr std::array kQuicParams {
    QuicParam { "initStreamReceiveWindow", 16384, 67108864, 8388608 },
    QuicParam { "maxStreamReceiveWindow", 16384, 67108864, 8388608 },
    QuicParam { "initConnectionReceiveWindow", 65536, 67108864, 20971520 },
    QuicParam { "maxConnectionReceiveWindow", 65536, 67108864, 20971520 },
    QuicParam { "keepAlivePeriod", 2, 60, 0 },
    QuicParam { "maxIdleTimeout", 4, 120, 30 },
};

// Returns a reference and copies nothing, so the result must not be used after the parent document
// is gone.
const Json& object(const Json& parent, std::string_view key)
{
    return asStringMap(field(parent, key));
}

// Takes a pointer so that the result of member() can be passed straight in; a missing value, the
// number 1 and the text "true" all count as false.
bool isTrue(const Json* value)
{
    return value && value->is_boolean() && value->get<bool>();
}

// Certificate checks stay on unless the document turns them off explicitly.
bool verifyOf(const Json& tlsSettings)
{
    return !isTrue(member(tlsSettings, "allowInsecure"));
}

// Without a server name the address itself is used. The reality branch does not call this, since
// it insists on a name of its own.
std::string sniOf(const Json& tlsSettings, const std::string& address)
{
    std::string name = asText(member(tlsSettings, "serverName"));
    return name.empty() ? address : name;
}

Json textArray(const std::vector<std::string>& items)
{
    Json list = Json::array();
    for (const std::string& item : items)
        list.push_back(item);
    return list;
}

// The ordered JSON type keeps keys in the order they are assigned, so the address precedes the
// protocol in the output.
Json nativeOutbound(const std::string& address, Json protocol)
{
    Json outbound = objectWithRoom(2);
    outbound["address"] = address;
    outbound["protocol"] = std::move(protocol);
    return outbound;
}

} // namespace

// Refuses an enabled mux for every protocol, then hands over by protocol name. The translators
// rely on failTranslation() never returning: they go on to use the values just checked, and
// several end on it without a return.
Json CoreConfigTranslator::translateOutbound(const Json& outbound) const
{
    const std::string tag = asText(member(outbound, "tag"));
    if (isTrue(member(object(outbound, "mux"), "enabled")))
        failTranslation("mux on " + tag);

    const Json* protocolValue = member(outbound, "protocol");
    // Names are compared exactly, so "VLESS" is refused, as is a protocol that is not text.
    const std::string protocol = protocolValue && protocolValue->is_string() ? asText(*protocolValue) : std::string();
    const Json& settings = object(outbound, "settings");
    const Json& streamSettings = object(outbound, "streamSettings");
    if (protocol == "vless")
        return translateVless(tag, settings, streamSettings);
    if (protocol == "hysteria")
        return translateHysteria(tag, settings, streamSettings);
    if (protocol == "socks" || protocol == "http")
        return translateSocksHttp(tag, protocol, settings, streamSettings);
    failTranslation("outbound protocol " + shownText(protocolValue));
}

// Called for the vless, socks and http outbounds. "quicParams" is let through without being
// translated, as only translateHysteria() reads it.
void CoreConfigTranslator::checkFinalmask(const std::string& tag, const Json& streamSettings) const
{
    const Json* finalmask = member(streamSettings, "finalmask");
    if (!finalmask)
        return;
    // Masks the native format cannot carry must not be dropped silently, also
    // when they come in a form other than an object.
    bool passes = finalmask->is_object();
    if (passes) {
        for (const auto& item : finalmask->items()) {
            if (item.key() == "quicParams")
                continue;
            // An empty or null "tcp" entry holds no mask and passes: {"tcp": {}} is accepted,
            // {"udp": {}} is not.
            if (item.key() != "tcp" || !(item.value().is_null() || (item.value().is_object() && item.value().empty())))
                passes = false;
        }
    }
    if (!passes)
        failTranslation("finalmask on " + tag);
}

// Reads address, port and login directly from the settings; an outbound that has them only inside
// a "servers" list is refused for lack of an address.
Json CoreConfigTranslator::translateSocksHttp(
    const std::string& tag, const std::string& protocol, const Json& settings, const Json& streamSettings) const
{
    const std::string address = asText(member(settings, "address"));
    const Json* port = member(settings, "port");
    // The port must be a JSON integer: 1080 passes, while the text "1080", 0 and 65536 are
    // refused.
    const bool portValid
        = port && port->is_number_integer() && port->get<long long>() >= 1 && port->get<long long>() <= 65535;
    if (address.empty() || !portValid)
        failTranslation(protocol + " " + tag + " without address/port");

    const std::string network = textOr(streamSettings, "network", "tcp");
    if (network != "tcp")
        failTranslation(protocol + " transport " + network);
    checkFinalmask(tag, streamSettings);

    Json inner = objectWithRoom(3);
    inner["type"] = protocol;
    const std::string user = asText(member(settings, "user"));
    // Both login keys depend on the user; without one, neither is written and the proxy is used
    // without a login.
    if (!user.empty()) {
        inner["username"] = user;
        inner["password"] = asText(member(settings, "pass"));
    }

    const std::string hostPort = formatHostPort(address, asText(*port));
    const std::string security = textOr(streamSettings, "security", "none");
    // Layers nest through their "protocol" key, the outermost first, so the http object goes
    // inside the tls one. TLS is accepted for http only; socks with tls runs on to the refusal at
    // the end.
    if (security == "tls" && protocol == "http") {
        const Json& tlsSettings = object(streamSettings, "tlsSettings");
        Json tls = objectWithRoom(4);
        tls["type"] = "tls";
        tls["sni_hostname"] = sniOf(tlsSettings, address);
        tls["verify"] = verifyOf(tlsSettings);
        tls["protocol"] = std::move(inner);
        return nativeOutbound(hostPort, std::move(tls));
    }
    if (security == "none")
        return nativeOutbound(hostPort, std::move(inner));
    failTranslation(protocol + " security " + security);
}

Json CoreConfigTranslator::translateHysteria(
    const std::string& tag, const Json& settings, const Json& streamSettings) const
{
    const Json& hysteriaSettings = object(streamSettings, "hysteriaSettings");
    const Json* version = member(settings, "version");
    // The version in the outbound's own settings has precedence over the one in hysteriaSettings.
    // It must be a number equal to 2, so a missing version or the text "2" is refused.
    if (!version)
        version = member(hysteriaSettings, "version");
    if (!version || !version->is_number() || version->get<double>() != 2)
        failTranslation("hysteria v" + shownText(version));

    const std::string address = asText(member(settings, "address"));
    const Json* port = member(settings, "port");
    const std::string auth = asText(member(hysteriaSettings, "auth"));
    if (address.empty() || !port || auth.empty())
        failTranslation("hysteria " + tag + " without address/auth");
    // A missing security counts as tls here, while the other translators take it as none.
    if (textOr(streamSettings, "security", "tls") != "tls")
        failTranslation("hysteria without tls");

    const Json& quicParams = object(object(streamSettings, "finalmask"), "quicParams");
    // Names are checked before any value is read, so a misspelt parameter stops the translation
    // and cannot pass for an absent one.
    for (const auto& item : quicParams.items()) {
        if (std::none_of(kQuicParams.begin(), kQuicParams.end(),
                [&](const QuicParam& param) { return item.key() == param.name; }))
            failTranslation("hysteria quicParams." + item.key());
    }
    // Runs parallel to kQuicParams; a parameter the document leaves out stays empty and later
    // writes no key.
    std::array<std::optional<long long>, kQuicParams.size()> values;
    for (size_t i = 0; i < kQuicParams.size(); ++i) {
        const QuicParam& param = kQuicParams[i];
        const Json* value = member(quicParams, param.name);
        if (!value)
            continue;
        // -1 only marks a value that is no integer; the type is tested again below, so it is
        // refused whatever the range. For initStreamReceiveWindow, 0 becomes 8388608, 16384 is
        // kept and 16383 is refused.
        const long long number = value->is_number_integer() ? value->get<long long>() : -1;
        if (number == 0)
            values[i] = param.zeroValue;
        else if (value->is_number_integer() && number >= param.low && number <= param.high)
            values[i] = number;
        else
            failTranslation(std::string("hysteria quicParams.") + param.name);
    }

    const Json& tlsSettings = object(streamSettings, "tlsSettings");
    Json quic = objectWithRoom(8);
    quic["sni_hostname"] = sniOf(tlsSettings, address);
    quic["verify"] = verifyOf(tlsSettings);
    const std::vector<std::string> alpn = stringList(member(tlsSettings, "alpn"));
    // An empty list is left out altogether and not written as an empty array, here as in the vless
    // tls layer.
    if (!alpn.empty())
        quic["alpn_protocols"] = textArray(alpn);
    // Copied only when it is a boolean, and then also when it is false, so an explicit choice
    // either way reaches the output.
    if (const Json* resumption = member(tlsSettings, "enableSessionResumption"); resumption && resumption->is_boolean())
        quic["enable_session_resumption"] = *resumption;
    const auto put = [&](const char* key, const std::optional<long long>& value) {
        if (value)
            quic[key] = *value;
    };
    // The output has one window where the input has an initial and a maximum one; the maximum
    // wins. With 1048576 and 4194304 the result is 4194304, with only the first it is 1048576. The
    // indices follow the order of kQuicParams, so moving an entry there without changing these
    // lines would put values under the wrong keys.
    put("stream_receive_window", values[1] ? values[1] : values[0]);
    put("connection_receive_window", values[3] ? values[3] : values[2]);
    put("keep_alive_interval_secs", values[4]);
    put("max_idle_timeout_secs", values[5]);

    Json layer = objectWithRoom(3);
    layer["type"] = "hysteria2";
    layer["password"] = auth;
    layer["udp_enabled"] = true;
    Json outbound = objectWithRoom(3);
    outbound["address"] = formatHostPort(address, asText(*port));
    outbound["quic_settings"] = std::move(quic);
    outbound["protocol"] = std::move(layer);
    return outbound;
}

Json CoreConfigTranslator::translateVless(
    const std::string& tag, const Json& settings, const Json& streamSettings) const
{
    // Accepts the nested form with "vnext" and "users" as well as flat ones: without a server list
    // the settings act as the server, and without users the server acts as the user. Of each list
    // only the first entry is used.
    const Json& vnext = asList(field(settings, "vnext"));
    const Json& server = vnext.empty() ? settings : asStringMap(vnext.front());
    const Json& users = asList(field(server, "users"));
    const Json& user = users.empty() ? server : asStringMap(users.front());

    const std::string address = asText(member(server, "address"));
    const std::string id = asText(member(user, "id"));
    const Json* port = member(server, "port");
    if (address.empty() || id.empty() || !port)
        failTranslation("vless " + tag + " without address/id");

    const std::string encryption = textOr(user, "encryption", "none");
    // A missing, empty or "none" encryption means the same here; every other value is refused.
    if (encryption != "none" && !encryption.empty())
        failTranslation("vless encryption on " + tag);
    const std::string flow = textOr(user, "flow", "");
    if (!flow.empty() && flow != kVisionFlow)
        failTranslation("vless flow " + flow);
    // Vision gets through only with reality over plain tcp or raw. The three other combinations,
    // over xhttp, with tls and without security, are each refused further down.
    const bool vision = flow == kVisionFlow;

    const std::string network = textOr(streamSettings, "network", "tcp");
    if (network != "tcp" && network != "raw" && network != "xhttp")
        failTranslation("vless transport " + network);

    const Json& tcpSettings = object(streamSettings, "tcpSettings");
    // rawSettings counts only when tcpSettings is empty; the two are never merged.
    const Json& header = object(tcpSettings.empty() ? object(streamSettings, "rawSettings") : tcpSettings, "header");
    if (const Json* type = member(header, "type"); type && asText(*type) != "none")
        failTranslation("tcp header " + asText(*type));
    checkFinalmask(tag, streamSettings);

    Json inner = objectWithRoom(2);
    inner["type"] = "vless";
    inner["user_id"] = id;
    if (network == "xhttp") {
        if (vision)
            failTranslation("vision over xhttp");
        // Has to happen before the security layer takes over the inner object. For xhttp over tls
        // the nesting becomes tls, then xhttp, then vless.
        inner = wrapXhttp(tag, streamSettings, std::move(inner));
    }

    const std::string hostPort = formatHostPort(address, asText(*port));
    const std::string security = textOr(streamSettings, "security", "none");
    if (security == "reality") {
        const Json& reality = object(streamSettings, "realitySettings");
        std::string key = asText(member(reality, "publicKey"));
        // The key may stand under either name; "password" is looked at only when "publicKey" gives
        // nothing.
        if (key.empty())
            key = asText(member(reality, "password"));
        const std::string sni = asText(member(reality, "serverName"));
        // There is no fallback to the address for the server name here, unlike with tls; a missing
        // one ends the translation.
        if (key.empty() || sni.empty())
            failTranslation("reality " + tag + " without key/sni");
        // The layer built below has no place for this value, so it is refused when set; an empty
        // one counts as unset.
        if (!asText(member(reality, "mldsa65Verify")).empty())
            failTranslation("reality mldsa65");
        Json layer = objectWithRoom(7);
        layer["type"] = "reality";
        layer["public_key"] = key;
        layer["short_id"] = asText(member(reality, "shortId"));
        layer["sni_hostname"] = sni;
        layer["fingerprint"] = kRealityFingerprint;
        layer["vision"] = vision;
        layer["protocol"] = std::move(inner);
        return nativeOutbound(hostPort, std::move(layer));
    }
    if (security == "tls") {
        if (vision)
            failTranslation("vision over tls");
        const Json& tlsSettings = object(streamSettings, "tlsSettings");
        // Only a list with entries is refused, as the native layer below carries no client
        // certificate; an empty list changes nothing.
        if (!asList(field(tlsSettings, "certificates")).empty())
            failTranslation("tls client certificate");
        Json layer = objectWithRoom(5);
        layer["type"] = "tls";
        layer["sni_hostname"] = sniOf(tlsSettings, address);
        layer["verify"] = verifyOf(tlsSettings);
        const std::vector<std::string> alpn = stringList(member(tlsSettings, "alpn"));
        if (!alpn.empty())
            layer["alpn_protocols"] = textArray(alpn);
        layer["protocol"] = std::move(inner);
        return nativeOutbound(hostPort, std::move(layer));
    }
    if (security == "none") {
        if (vision)
            failTranslation("vision without reality");
        return nativeOutbound(hostPort, std::move(inner));
    }
    failTranslation("vless security " + security);
}

// Puts the xhttp layer around the given object and returns the new outer one. Both key checks come
// before any output is built, so an unlisted key is reported by name and never gets lost.
Json CoreConfigTranslator::wrapXhttp(const std::string& tag, const Json& streamSettings, Json inner) const
{
    const Json& xhttpSettings = object(streamSettings, "xhttpSettings");
    // The second name is read only when xhttpSettings is empty, and then replaces it as a whole.
    const Json& settings = xhttpSettings.empty() ? object(streamSettings, "splithttpSettings") : xhttpSettings;
    const Json& extra = object(settings, "extra");
    for (const auto& item : extra.items()) {
        if (!isOneOf(kXhttpExtraKeys, item.key()))
            failTranslation("xhttp extra." + item.key() + " on " + tag);
    }
    for (const auto& item : settings.items()) {
        if (!isOneOf(kXhttpKeys, item.key()))
            failTranslation("xhttp " + item.key() + " on " + tag);
    }

    const std::string mode = textOr(settings, "mode", "auto");
    if (!isOneOf(kXhttpModes, mode))
        failTranslation("xhttp mode " + mode);

    const std::vector<std::string> alpn = stringList(member(object(streamSettings, "tlsSettings"), "alpn"));
    // One "h3" anywhere in the list is enough to refuse, even if other versions are offered beside
    // it.
    if (std::find(alpn.begin(), alpn.end(), "h3") != alpn.end())
        failTranslation("xhttp over h3");
    // The first entry decides for h2, but http/1.1 must be the sole one: ["h2", "http/1.1"] gives
    // "h2", ["http/1.1"] gives "h1", and ["http/1.1", "h2"] or an empty list gives "auto".
    const char* httpVersion = !alpn.empty() && alpn.front() == "h2" ? "h2"
        : alpn.size() == 1 && alpn.front() == "http/1.1"            ? "h1"
                                                                    : "auto";

    const Json& settingsHeaders = object(settings, "headers");
    const Json& extraHeaders = object(extra, "headers");
    Json headers = objectWithRoom(settingsHeaders.size() + extraHeaders.size());
    // The order matters: extra comes second, so its value replaces a header of the same name from
    // the settings. Names are compared exactly, so "Accept" and "accept" stay two headers.
    for (const Json* source : { &settingsHeaders, &extraHeaders }) {
        for (const auto& item : source->items())
            headers[item.key()] = asText(item.value());
    }

    Json layer = objectWithRoom(24);
    layer["type"] = "xhttp";
    layer["path"] = textOr(settings, "path", "/");
    if (std::string host = asText(member(settings, "host")); !host.empty())
        layer["host"] = std::move(host);
    layer["mode"] = mode;
    layer["http_version"] = httpVersion;

    // For the keys the settings may hold as well, the extra object wins.
    const auto valueOf = [&](const char* key, bool alsoInSettings) -> const Json* {
        if (const Json* value = member(extra, key))
            return value;
        // The caller says whether a key may also stand in the settings; pass true only for keys
        // that kXhttpKeys lists as well. A null result means the key is absent, and the helpers
        // below then write nothing.
        return alsoInSettings ? member(settings, key) : nullptr;
    };
    // Keeps the JSON type of the value, so the number 100 and the text "100-1000" both arrive
    // unchanged, whereas text() below turns its value into a string.
    const auto copy = [&](const char* input, const char* output, bool alsoInSettings) {
        if (const Json* value = valueOf(input, alsoInSettings))
            layer[output] = *value;
    };
    const auto text = [&](const char* input, const char* output) {
        if (const Json* value = valueOf(input, false))
            layer[output] = asText(*value);
    };
    // Writes true or nothing. As the extra object is asked first, false there switches off a true
    // in the settings.
    const auto flag = [&](const char* input, const char* output, bool alsoInSettings) {
        if (isTrue(valueOf(input, alsoInSettings)))
            layer[output] = true;
    };
    copy("xPaddingBytes", "x_padding_bytes", true);
    copy("scMaxEachPostBytes", "sc_max_each_post_bytes", true);
    copy("scMinPostsIntervalMs", "sc_min_posts_interval_ms", true);
    flag("noGRPCHeader", "no_grpc_header", true);
    if (const Json* method = valueOf("uplinkHTTPMethod", false)) {
        std::string upper = asText(*method);
        // Gives "PUT" for "put". The unsigned char parameter matters, as toupper() is undefined
        // for negative values, which a plain char can hold.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        layer["uplink_http_method"] = std::move(upper);
    }
    // Does not go through text(), because an empty placement is to be left out, while text()
    // writes a present value even when it is empty.
    if (std::string placement = asText(valueOf("uplinkDataPlacement", false)); !placement.empty())
        layer["uplink_data_placement"] = std::move(placement);
    text("uplinkDataKey", "uplink_data_key");
    copy("uplinkChunkSize", "uplink_chunk_size", false);
    flag("xPaddingObfsMode", "x_padding_obfs_mode", false);
    text("xPaddingKey", "x_padding_key");
    text("xPaddingHeader", "x_padding_header");
    text("xPaddingPlacement", "x_padding_placement");
    text("xPaddingMethod", "x_padding_method");
    text("sessionIDPlacement", "session_id_placement");
    text("seqPlacement", "seq_placement");
    // Headers gathered from both places are written only if there are some, so the layer never
    // carries an empty object.
    if (!headers.empty())
        layer["headers"] = std::move(headers);
    layer["protocol"] = std::move(inner);
    return layer;
}

} // namespace vorn
