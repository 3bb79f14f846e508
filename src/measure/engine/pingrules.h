#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vorn {

using namespace std::chrono_literals;

// The method, warm flag and target of one ping run, read fresh each time.
struct PingSettings {
    QString method = QStringLiteral("http"); // tcp, icmp, http, speed; anything else probes as http
    bool warm = true; // http: time a second request on the warmed connection
    QString targetUrl;
};

// The four public endpoints, by role; each origin is scheme, host and
// optional port, without a path.
struct MeasureEndpoints {
    QString connectivity = QStringLiteral("https://www.gstatic.com");
    QString trace = QStringLiteral("https://www.cloudflare.com");
    QString connectTest = QStringLiteral("https://www.msftconnecttest.com");
    QString cdn = QStringLiteral("https://speed.cloudflare.com");

    QString connectivityUrl() const { return connectivity + QStringLiteral("/generate_204"); }
    QString traceUrl() const { return trace + QStringLiteral("/cdn-cgi/trace"); }
    QString connectTestUrl() const { return connectTest + QStringLiteral("/connecttest.txt"); }
    QString cdnSpeedUrl() const { return cdn + QStringLiteral("/__down?bytes=4000000"); }
};

// Only http(s) URLs whose host leads to the public internet.
bool isPublicHttpUrl(const QString& text);

// The URL of a named target; the connectivity check for anything unknown
// and for a custom URL that is not public.
QString pingTargetUrl(const QString& target, const QString& customUrl, const MeasureEndpoints& endpoints = {});

// The two-letter country of the first "loc=" line, or none.
std::optional<QString> parseTraceCountry(const QString& body);

// The first "time=" or "time<" of the ping tool's output, rounded.
std::optional<int> parseIcmpMilliseconds(const QString& output);

// A host name or IP literal that the ping tool cannot read as an option.
bool isSafePingAddress(const QString& address);

// The ping tool's arguments: one echo, its wait in the tool's own unit
// (macOS counts milliseconds), the address after "--".
QStringList icmpArguments(const QString& address, std::chrono::seconds wait = 3s);

} // namespace vorn
