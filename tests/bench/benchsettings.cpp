/*
 * Generates a subscription as JSON text, saves it as one string value in a KeyValueStore file, and
 * reads a process's resident memory from /proc, which needs Linux. The text is built once and
 * passed in, so the same body can fill a fresh settings file for each start.
 */
#include "benchsettings.h"

#include "platform/keyvaluestore.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <string>

namespace vorn::bench {

namespace {

using json = nlohmann::ordered_json;

// A braced list whose items are all pairs starting with a string becomes a JSON object, so real
// lists are spelled json::array. Only the name and the address vary: index 7 gives "Локация 7" and
// "s7.example.net".
json location(int index)
{
    const std::string name = "Локация " + std::to_string(index);
    return { { "remarks", name },
        { "outbounds",
            json::array(
                { { { "tag", "proxy" }, { "protocol", "vless" },
                      { "settings",
                          { { "vnext",
                              json::array({ { { "address", "s" + std::to_string(index) + ".example.net" },
                                  { "port", 443 },
                                  { "users",
                                      json::array({ { { "id", "5b0c6e2e-8d1c-4b7e-9a55-0c7d2f3e4a11" },
                                          { "encryption", "none" }, { "flow", "xtls-rprx-vision" } } }) } } }) } } },
                      { "streamSettings",
                          { { "network", "tcp" }, { "security", "reality" },
                              { "realitySettings",
                                  { { "serverName", "www.example.com" }, { "fingerprint", "chrome" },
                                      { "publicKey", "Jk3oZkPq0n2bX7m9Yc4dT1uV8wR5sA6eF0gH2iL3jK4" },
                                      { "shortId", "6ba85179e30d4fc2" } } } } } },
                    { { "tag", "direct" }, { "protocol", "freedom" } } }) },
        { "routing",
            { { "rules",
                json::array({ { { "type", "field" }, { "outboundTag", "proxy" }, { "network", "tcp,udp" } } }) } } } };
}

} // namespace

QString subscriptionBody(int locations)
{
    // Starting from json::array() makes a count of zero or less dump as "[]"; a default json would
    // dump as "null".
    json list = json::array();
    for (int i = 0; i < locations; ++i)
        list.push_back(location(i));
    return QString::fromStdString(list.dump());
}

void writeSubscriptionSettings(const QString& path, const QString& body)
{
    KeyValueStore store(path);
    store.setString(QStringLiteral("vorn2_subscription_url"), QStringLiteral("https://sub.example.net/sub/abc"));
    store.setString(QStringLiteral("vorn2_subscription_body"), body);
    store.setString(QStringLiteral("vorn2_subscription_headers"), QStringLiteral("{}"));
    store.setInt(QStringLiteral("vorn2_subscription_at"), 1'767'225'600'000);
    store.setInt(QStringLiteral("vorn2_update_hours"), 0);
    store.setBool(QStringLiteral("vorn2_migrated"), true);
    store.setBool(QStringLiteral("vorn2_routing_migrated"), true);
    store.setBool(QStringLiteral("vorn2_routes_migrated"), true);
    store.setBool(QStringLiteral("vorn2_proxies_migrated"), true);
    // Callers open the same file right after this returns, from another process or a second
    // KeyValueStore, so the values must be written by then.
    store.flush();
}

// From "VmRSS:   5120 kB" the label is cut, the spaces trimmed and the first word taken: 5120. A
// process that has gone, or a status without that line, gives -1.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace vorn::bench
