// Times the translation of a large document: 300 outbounds, a balancer over all
// of them and 1,000 rules, once with the four inbounds of a desktop TUN
// connection and once with the single inbound of a probe core.

#include "config/translator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// The document gets two fixed outbounds and one closing rule on top of these, so it holds 302
// outbounds and 1,001 rules, while the printed line names the constants alone.
constexpr int kOutbounds = 300;
constexpr int kRules = 1000;
constexpr int kRuns = 200;

// Both cases share everything except the inbounds, so a difference between their results comes
// from the inbounds and the options. Each value derives from the loop index and nothing is random,
// which keeps one run of the program comparable with the next.
Json largeDocument(bool probe)
{
    Json outbounds = Json::array();
    for (int i = 0; i < kOutbounds; ++i) {
        const std::string n = std::to_string(i);
        Json outbound;
        outbound["tag"] = "node-" + n;
        // Three shapes take turns, 100 times each: VLESS with the nested vnext form and REALITY,
        // hysteria with its own stream settings, and VLESS with flat settings over xhttp and TLS.
        if (i % 3 == 0) {
            outbound["protocol"] = "vless";
            outbound["settings"] = { { "vnext",
                Json::array({ { { "address", "node" + n + ".example" }, { "port", 443 },
                    { "users", Json::array({ { { "id", "uuid-" + n }, { "flow", "xtls-rprx-vision" } } }) } } }) } };
            outbound["streamSettings"] = { { "network", "tcp" }, { "security", "reality" },
                { "realitySettings",
                    { { "publicKey", "key" + n }, { "shortId", "ab" }, { "serverName", "sni.example" } } } };
        } else if (i % 3 == 1) {
            outbound["protocol"] = "hysteria";
            // The remainder keeps the last octet below 250: outbound 253 gets 198.51.100.3.
            outbound["settings"]
                = { { "version", 2 }, { "address", "198.51.100." + std::to_string(i % 250) }, { "port", 443 } };
            outbound["streamSettings"] = { { "hysteriaSettings", { { "auth", "auth" + n } } },
                { "finalmask", { { "quicParams", { { "maxIdleTimeout", 30 } } } } } };
        } else {
            outbound["protocol"] = "vless";
            outbound["settings"] = { { "address", "x" + n + ".example" }, { "port", 443 }, { "id", "uuid-" + n } };
            outbound["streamSettings"] = { { "network", "xhttp" }, { "security", "tls" },
                { "tlsSettings", { { "alpn", Json::array({ "h2" }) } } },
                { "xhttpSettings", { { "path", "/p" + n }, { "mode", "auto" } } } };
        }
        outbounds.push_back(std::move(outbound));
    }
    // Targets for the rules that name direct and block. Their tags do not start with node-, which
    // keeps them out of the balancer's selector.
    outbounds.push_back({ { "tag", "direct" }, { "protocol", "freedom" } });
    outbounds.push_back({ { "tag", "block" }, { "protocol", "blackhole" } });

    Json rules = Json::array();
    for (int i = 0; i < kRules; ++i) {
        const std::string n = std::to_string(i);
        Json rule;
        // Each of the four kinds comes 250 times. Together they mix domains with and without a
        // prefix, addresses, ports, and both outbound and balancer targets.
        switch (i % 4) {
        case 0:
            rule["domain"] = Json::array({ "domain:site" + n + ".example", "full:www.site" + n + ".example" });
            rule["outboundTag"] = "direct";
            break;
        case 1:
            rule["ip"] = Json::array({ "203.0." + std::to_string(i % 250) + ".0/24", "geoip:!ru" });
            rule["outboundTag"] = "node-" + std::to_string(i % kOutbounds);
            break;
        case 2:
            rule["domain"] = Json::array({ "geosite:category-" + n, "keyword:k" + n });
            rule["port"] = "443,8000-9000";
            rule["outboundTag"] = "block";
            break;
        default:
            rule["domain"] = Json::array({ "app" + n + ".example" });
            rule["balancerTag"] = "auto";
            break;
        }
        rules.push_back(std::move(rule));
    }
    // Without a condition this rule takes whatever the others leave over, so it has to stay last.
    rules.push_back({ { "balancerTag", "auto" } });

    Json document;
    if (probe)
        document["inbounds"] = Json::array({ { { "tag", "probe-in" }, { "protocol", "http" }, { "port", 40001 } } });
    else
        document["inbounds"] = Json::array({
            { { "tag", "tun-in" }, { "protocol", "tun" }, { "settings", { { "mtu", 9000 } } } },
            { { "tag", "socks-in" }, { "protocol", "socks" }, { "listen", "127.0.0.1" }, { "port", 2080 } },
            { { "tag", "http-in" }, { "protocol", "http" }, { "listen", "127.0.0.1" }, { "port", 2081 } },
            { { "tag", "check-in" }, { "protocol", "http" }, { "listen", "127.0.0.1" }, { "port", 40000 },
                { "settings", { { "accounts", Json::array({ { { "user", "u" }, { "pass", "p" } } }) } } } },
        });
    document["outbounds"] = std::move(outbounds);
    // Json::array marks the lists explicitly, because nlohmann reads a brace list made of
    // string-keyed pairs as an object.
    document["routing"] = { { "balancers",
                                Json::array({ { { "tag", "auto" }, { "selector", Json::array({ "node-" }) },
                                    { "strategy", { { "type", "leastPing" } } } } }) },
        { "rules", std::move(rules) } };
    document["burstObservatory"] = { { "pingConfig", { { "interval", "30s" }, { "timeout", "5s" } } } };
    return document;
}

// Takes a copy because sorting reorders it. With 200 runs it returns index 100, the upper of the
// two middle values; the list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* name, const Json& document, const vorn::CoreTranslateOptions& options)
{
    std::vector<double> translateMs;
    std::vector<double> withTextMs;
    size_t bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Both figures count from this point, so the second includes the first. The native tree
        // and the text are destroyed at the end of the loop body, after the last clock reading,
        // and so stay out of both.
        const auto start = std::chrono::steady_clock::now();
        const Json native = vorn::translateCoreConfig(document, options);
        const auto translated = std::chrono::steady_clock::now();
        const std::string text = vorn::dumpCoreConfig(native);
        const auto dumped = std::chrono::steady_clock::now();
        bytes = text.size();
        translateMs.push_back(std::chrono::duration<double, std::milli>(translated - start).count());
        withTextMs.push_back(std::chrono::duration<double, std::milli>(dumped - start).count());
    }
    std::printf("%s: %d outbounds, %d rules, %d runs, output %zu bytes\n", name, kOutbounds, kRules, kRuns, bytes);
    std::printf("  median translate: %.3f ms\n", median(translateMs));
    std::printf("  median translate + text: %.3f ms\n", median(withTextMs));
}

} // namespace

int main()
{
    // The document is complete before measure starts its loop, so building it is not timed.
    measure("desktop TUN, 4 inbounds", largeDocument(false), { .ownsTun = true, .macOs = true });
    measure("probe, 1 inbound", largeDocument(true), {});
    return 0;
}
