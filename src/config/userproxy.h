#pragma once

#include "config/location.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace vorn {

// An HTTP(S) proxy link taken apart.
struct HttpProxyUrl {
    QString host;
    int port = 0;
    bool tls = false;
    QString user;
    QString password;
};

// The user's own SOCKS5 or HTTP(S) proxy, as parsed from its link.
struct UserProxy {
    bool isSocks = false;
    QString host; // an IPv6 address without brackets
    int port = 0;
    bool tls = false; // https links only
    QString user;
    QString password;
    QString name; // after "#", may be empty

    static std::optional<UserProxy> parse(const QString& text);

    QString hostPort() const;
    // The location document that sends everything through this proxy.
    nlohmann::ordered_json toCoreConfig(const QString& locationName) const;

    bool operator==(const UserProxy&) const = default;
};

bool isHttpProxyUrl(const QString& text);
std::optional<HttpProxyUrl> parseHttpProxyUrl(const QString& text);

// Percent-escapes decoded as UTF-8 ("+" stays); the text unchanged when an
// escape is invalid or the bytes are not UTF-8.
QString decodeComponentLenient(const QString& text);
// Percent-encoding of a URI component: letters, digits and -_.!~*'() stay.
QString encodeUriComponent(const QString& text);

// The longest host name the DNS carries.
inline constexpr int kMaxHostNameLength = 253;

// A link from the manual form's fields; none when the fields do not make a
// link that parses back.
std::optional<QString> buildProxyLink(const QString& host, const QString& name, const QString& password, int port,
    const QString& scheme, const QString& user);

// The identity of a stored proxy line for duplicate detection: the text
// before the first "#", trimmed.
QString proxyIdentity(const QString& line);

// The key of a proxy in the exit-country map: scheme, host and port, so that
// no credential is copied into a second stored key.
QString exitCountryKey(const QString& line);

// The user's proxies as locations, in stored order, with names unique among
// themselves and the subscription's names; lines that do not parse are skipped.
QList<Location> buildProxyLocations(
    const QStringList& lines, const QStringList& subscriptionNames, const QMap<QString, QString>& aliases);

} // namespace vorn
