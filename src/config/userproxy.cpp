/*
 * Turns a proxy link into a location the core can use, and turns form fields back into a link.
 * UserProxy::parse picks the HTTP or the SOCKS path by scheme; both end in the same struct, with
 * the host unbracketed and the credentials and name decoded. buildProxyLocations runs stored lines
 * through parse and toCoreConfig and gives them distinct names. Refused input comes back as an
 * empty optional, not as an exception. Apart from compiled patterns the functions share no state,
 * so call order does not matter.
 */
#include "config/userproxy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <cctype>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// Stateless makes a sequence cut off at the end of the input count as an error, instead of being
// held back for a next chunk.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool validPort(qint64 port) { return port >= 1 && port <= 65535; }

// Standard or URL-safe alphabet, "=" padding optional.
std::optional<QByteArray> decodeBase64Lenient(const QString& text)
{
    QString s = text;
    while (s.endsWith(u'='))
        s.chop(1);
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+/_-]+$"));
    // A remainder of 1 is impossible in Base64: one leftover character carries 6 bits, less than a
    // byte.
    if (!alphabet.match(s).hasMatch() || s.size() % 4 == 1)
        return std::nullopt;
    // Both alphabets are folded into the standard one and the padding is rebuilt, so the strict
    // decoder accepts either form: "YTo" becomes "YTo=" and decodes to "a:".
    s.replace(u'-', u'+').replace(u'_', u'/');
    while (s.size() % 4)
        s += u'=';
    auto result = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Takes the link apart by hand: fragment first, then path or query, then the credentials at the
// last "@". The name comes from the caller, which has already decoded it.
std::optional<UserProxy> parseSocks(const QString& text, const QString& name)
{
    QString authority = text.mid(text.indexOf(QStringLiteral("://")) + 3);
    // Without a "#" indexOf gives -1, and left(-1) returns the whole string.
    authority = authority.left(authority.indexOf(u'#'));
    const qsizetype cut = authority.indexOf(QRegularExpression(QStringLiteral("[/?]")));
    if (cut >= 0)
        authority = authority.left(cut);

    const qsizetype at = authority.lastIndexOf(u'@');
    QString userInfo = at >= 0 ? authority.left(at) : QString();
    const QString hostPart = at >= 0 ? authority.mid(at + 1) : authority;

    // The port is mandatory, and an IPv6 host must be in brackets, since an unbracketed host may
    // not contain ":". Five digits at most keep toInt from overflowing; validPort then refuses
    // values such as 0 or 70000.
    static const QRegularExpression hostPattern(QStringLiteral(R"(^(\[[^\]]+\]|[^:\[\]]+):(\d{1,5})$)"));
    const auto m = hostPattern.match(hostPart);
    if (!m.hasMatch())
        return std::nullopt;
    QString host = m.captured(1);
    if (host.startsWith(u'['))
        host = host.mid(1, host.size() - 2);
    const int port = m.captured(2).toInt();
    if (host.isEmpty() || !validPort(port))
        return std::nullopt;

    // Credentials without a colon may be Base64 of "user:password": "dXNlcjpwYXNz" becomes
    // "user:pass". The decoded text is used only if it is UTF-8 and has a colon, so a plain name
    // survives: "user" is valid Base64 too, but its bytes BA C7 AB are not UTF-8.
    if (!userInfo.isEmpty() && !userInfo.contains(u':')) {
        if (const auto bytes = decodeBase64Lenient(userInfo)) {
            if (const auto decoded = strictUtf8(*bytes); decoded && decoded->contains(u':'))
                userInfo = *decoded;
        }
    }
    // The first colon separates the two, so a password may contain more of them. With no colon the
    // whole text is the user name.
    const qsizetype colon = userInfo.indexOf(u':');
    UserProxy proxy;
    proxy.isSocks = true;
    proxy.host = host;
    proxy.port = port;
    proxy.user = decodeComponentLenient(colon >= 0 ? userInfo.left(colon) : userInfo);
    proxy.password = colon >= 0 ? decodeComponentLenient(userInfo.mid(colon + 1)) : QString();
    proxy.name = name;
    return proxy;
}

} // namespace

// Works on UTF-8 bytes rather than characters, so that escapes forming one character are decoded
// together: "%C3%A9" gives "é". It is all or nothing: one bad escape, as in "a%20b%zz", returns
// the input with "%20" still in it.
QString decodeComponentLenient(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes += raw[i];
            continue;
        }
        // The length test comes first, so a "%" within the last two bytes never reads past the
        // end. The uchar cast is needed because isxdigit is undefined for negative values.
        if (i + 2 >= raw.size() || !isxdigit(uchar(raw[i + 1])) || !isxdigit(uchar(raw[i + 2])))
            return text;
        const int value = raw.mid(i + 1, 2).toInt(nullptr, 16);
        bytes += char(value);
        // Skips the two digits; the loop's own increment steps over the "%".
        i += 2;
    }
    return strictUtf8(bytes).value_or(text);
}

QString encodeUriComponent(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

bool isHttpProxyUrl(const QString& text)
{
    QString s = text;
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    s = s.mid(i).toLower();
    return s.startsWith(QStringLiteral("http://")) || s.startsWith(QStringLiteral("https://"));
}

std::optional<HttpProxyUrl> parseHttpProxyUrl(const QString& input)
{
    const QString text = input.trimmed();
    const qsizetype sep = text.indexOf(QStringLiteral("://"));
    if (sep < 0)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;

    QString authority = text.mid(sep + 3);
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority = authority.left(end);
    const QString hostPart = authority.mid(authority.lastIndexOf(u'@') + 1);
    static const QRegularExpression bracketed(QStringLiteral(R"(^\[[^\]]+\]:\d+$)"));
    static const QRegularExpression plain(QStringLiteral(R"(^[^:]+:\d+$)"));
    if (!(hostPart.startsWith(u'[') ? bracketed : plain).match(hostPart).hasMatch())
        return std::nullopt;

    // QUrl::port() is -1 when there is no port, which validPort refuses as well. QUrl::host()
    // returns an IPv6 address without its brackets, the form UserProxy::host expects.
    if (url.host().isEmpty() || !validPort(url.port()))
        return std::nullopt;
    // A proxy link names only a server, so a lone "/" is the longest path accepted.
    if (!(url.path().isEmpty() || url.path() == u"/") || url.hasQuery())
        return std::nullopt;

    HttpProxyUrl out;
    out.host = url.host();
    out.port = url.port();
    out.tls = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    // Split while still encoded, so that an escaped colon stays inside its part: "a%3Ab:c" gives
    // user "a:b" and password "c". A second bare colon makes three parts and is refused.
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) {
        const QStringList parts = userInfo.split(u':');
        if (parts.size() >= 3)
            return std::nullopt;
        out.user = decodeComponentLenient(parts[0]);
        out.password = parts.size() > 1 ? decodeComponentLenient(parts[1]) : QString();
    }
    return out;
}

std::optional<UserProxy> UserProxy::parse(const QString& input)
{
    const QString text = input.trimmed();
    const qsizetype sep = text.indexOf(QStringLiteral("://"));
    if (sep < 0)
        return std::nullopt;
    const QString scheme = text.left(sep).toLower();
    const qsizetype hash = text.indexOf(u'#');
    const QString name = hash >= 0 ? decodeComponentLenient(text.mid(hash + 1)) : QString();

    // The fragment is cut off before the strict URL parse, so a name with characters a URL forbids
    // cannot make the link fail.
    if (isHttpProxyUrl(text)) {
        const auto http = parseHttpProxyUrl(hash >= 0 ? text.left(hash) : text);
        if (!http)
            return std::nullopt;
        // Positional initialisation: the values must follow the field order of UserProxy.
        return UserProxy{false, http->host, http->port, http->tls, http->user, http->password, name};
    }
    if (scheme == u"socks" || scheme == u"socks5" || scheme == u"socks5h")
        return parseSocks(text, name);
    return std::nullopt;
}

QString UserProxy::hostPort() const
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

// The user name decides whether credentials are written at all; a password without a user is left
// out. With TLS the host also serves as the server name.
json UserProxy::toCoreConfig(const QString& locationName) const
{
    json settings = {{"address", host.toStdString()}, {"port", port}};
    if (!user.isEmpty()) {
        settings["user"] = user.toStdString();
        settings["pass"] = password.toStdString();
    }
    json stream = {{"network", "tcp"}, {"security", tls ? "tls" : "none"}};
    if (tls)
        stream["tlsSettings"] = {{"serverName", host.toStdString()}};
    // In an Xray-style document, traffic no rule matches goes to the first outbound, so "proxy"
    // must stay first in the list. The one rule sends private, loopback and link-local ranges
    // directly. json::array is spelled out so that the braces make a list even around a single
    // rule.
    return {
        {"remarks", locationName.toStdString()},
        {"dns", {{"servers", {"1.1.1.1", "8.8.8.8"}}, {"queryStrategy", "UseIP"}}},
        {"routing",
         {{"domainStrategy", "AsIs"},
          {"rules", json::array({{{"type", "field"},
                                  {"ip", {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8",
                                          "169.254.0.0/16", "100.64.0.0/10", "fc00::/7", "fe80::/10"}},
                                  {"outboundTag", "direct"}}})}}},
        {"outbounds",
         json::array({{{"tag", "proxy"},
                       {"protocol", isSocks ? "socks" : "http"},
                       {"settings", settings},
                       {"streamSettings", stream}},
                      {{"tag", "direct"}, {"protocol", "freedom"}},
                      {{"tag", "block"}, {"protocol", "blackhole"}}})},
    };
}

std::optional<QString> buildProxyLink(const QString& hostInput, const QString& name, const QString& password, int port,
                                      const QString& scheme, const QString& user)
{
    if (!(scheme == u"socks5" || scheme == u"http" || scheme == u"https") || !validPort(port))
        return std::nullopt;
    // toCoreConfig would drop a password that has no user, so such a form is refused here.
    if (!password.isEmpty() && user.isEmpty())
        return std::nullopt;
    QString host = hostInput.trimmed();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    static const QRegularExpression forbidden(QStringLiteral(R"([\s/@?#])"));
    if (host.isEmpty() || host.contains(forbidden))
        return std::nullopt;
    // A colon is accepted only in a real IPv6 address, so "host:80" typed as the host fails. "::1"
    // and "[::1]" both end up as "[::1]".
    if (host.contains(u':')) {
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        host = u'[' + host + u']';
    }
    QString link = scheme + QStringLiteral("://");
    if (!user.isEmpty())
        link += encodeUriComponent(user) + u':' + encodeUriComponent(password) + u'@';
    link += host + u':' + QString::number(port);
    if (!name.trimmed().isEmpty())
        link += u'#' + encodeUriComponent(name.trimmed());
    if (!UserProxy::parse(link))
        return std::nullopt;
    return link;
}

QString exitCountryKey(const QString& line)
{
    const auto proxy = UserProxy::parse(line);
    if (!proxy)
        return proxyIdentity(line);
    const QString scheme = proxy->isSocks ? QStringLiteral("socks5") : proxy->tls ? QStringLiteral("https")
                                                                                  : QStringLiteral("http");
    return scheme + QStringLiteral("://") + proxy->hostPort();
}

QList<Location> buildProxyLocations(
    const QStringList& lines, const QStringList& subscriptionNames, const QMap<QString, QString>& aliases)
{
    // Seeded with the subscription's names, so on a clash the proxy is renamed and the
    // subscription's location keeps its name.
    QSet<QString> used(subscriptionNames.begin(), subscriptionNames.end());
    QList<Location> out;
    for (const QString& line : lines) {
        const auto proxy = UserProxy::parse(line);
        if (!proxy)
            continue;
        QString base = proxy->name.trimmed();
        if (base.isEmpty())
            base = proxy->hostPort();
        if (used.contains(base))
            base += QStringLiteral(" (") + proxy->hostPort() + u')';
        QString name = base;
        for (int n = 2; used.contains(name); ++n)
            name = base + u' ' + QString::number(n);
        used.insert(name);
        // Aliases are looked up by the final, unique name. That name depends on the lines before
        // it, so reordering clashing proxies can change which alias applies.
        const auto alias = aliases.constFind(name);
        out.append(Location(name, proxy->toCoreConfig(name), std::nullopt, line,
                            alias == aliases.constEnd() ? std::nullopt : std::optional<QString>(*alias)));
    }
    return out;
}

QString proxyIdentity(const QString& line)
{
    const qsizetype hash = line.indexOf(u'#');
    return (hash >= 0 ? line.left(hash) : line).trimmed();
}

} // namespace vorn
