/*
 * Decides what a probe may contact and reads what comes back, in free functions that share no
 * changing state. pingTargetUrl picks the URL to time and lets a custom one through only if
 * isPublicHttpUrl accepts it; address literals go on to range checks that IPv4 and mapped IPv6
 * share. The parsers work on plain text and return none when it does not fit.
 */
#include "measure/engine/pingrules.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vorn {

namespace {

bool isPublicIpv4(quint32 ip)
{
    const quint32 first = ip >> 24;
    // From 224 up lie multicast, the reserved range and broadcast, so one comparison covers them.
    if (first == 0 || first == 10 || first == 127 || first >= 224)
        return false;
    const auto inNet = [ip](quint32 net, int prefix) { return (ip >> (32 - prefix)) == (net >> (32 - prefix)); };
    return !(inNet(0x64400000, 10) || inNet(0xAC100000, 12) || inNet(0xC0A80000, 16) || inNet(0xC6120000, 15)
        || inNet(0xA9FE0000, 16));
}

bool isPublicAddress(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return isPublicIpv4(address.toIPv4Address());
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool mapped = true;
    for (int i = 0; i < 10; ++i)
        mapped = mapped && bytes[i] == 0;
    if (mapped && bytes[10] == 0xff && bytes[11] == 0xff)
        return isPublicIpv4(quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | bytes[15]);
    if (address.isLoopback() || address.isLinkLocal() || address.isMulticast())
        return false;
    // The mask ignores the lowest bit, so fc and fd both match: the unique local range fc00::/7.
    if ((bytes[0] & 0xfe) == 0xfc)
        return false;
    return !address.isEqual(QHostAddress(QHostAddress::AnyIPv6), QHostAddress::StrictConversion);
}

} // namespace

bool isPublicHttpUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return false;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local")
        || host.endsWith(u".internal"))
        return false;
    QHostAddress address;
    // A name that is no address literal needs a dot, so a single label such as "router" is
    // refused.
    if (!address.setAddress(host))
        return host.contains(u'.');
    return isPublicAddress(address);
}

QString pingTargetUrl(const QString& target, const QString& customUrl, const MeasureEndpoints& endpoints)
{
    if (target == u"cloudflare")
        return endpoints.traceUrl();
    if (target == u"microsoft")
        return endpoints.connectTestUrl();
    if (target == u"custom" && isPublicHttpUrl(customUrl))
        return customUrl.trimmed();
    return endpoints.connectivityUrl();
}

std::optional<QString> parseTraceCountry(const QString& body)
{
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    for (const QString& line : body.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("loc=")))
            continue;
        const QString code = line.mid(4).trimmed().toUpper();
        if (twoLetters.match(code).hasMatch() && code != u"XX" && code != u"T1")
            return code;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> parseIcmpMilliseconds(const QString& output)
{
    static const QRegularExpression time(QStringLiteral("time[=<]([\\d.]+)"));
    const auto match = time.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double ms = match.captured(1).toDouble(&ok);
    // A time that no int holds is no reply time.
    if (!ok || !std::isfinite(ms) || ms >= double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(std::lround(ms));
}

bool isSafePingAddress(const QString& address)
{
    if (address.isEmpty() || address.startsWith(u'-'))
        return false;
    // Literals are tried first, because the name pattern has no colon and would refuse IPv6.
    if (QHostAddress().setAddress(address))
        return true;
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,62})(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,62}))*\\.?$"));
    return address.size() <= 253 && hostName.match(address).hasMatch();
}

QStringList icmpArguments(const QString& address, std::chrono::seconds wait)
{
#ifdef Q_OS_MACOS
    // The default wait of 3 s becomes "3000" here and "3" in the other branch.
    const QString waitText = QString::number(std::chrono::milliseconds(wait).count());
#else
    const QString waitText = QString::number(wait.count());
#endif
    return { QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"), waitText, QStringLiteral("--"),
        address };
}

} // namespace vorn
