/*
 * Finds subscription links in text, checks them against the endpoints' host lists and rewrites one
 * link onto several hosts. isKnownSubscriptionUrl is the gate: subscriptionUrlCandidates and
 * validateSubscriptionLink call it before parsing the same text again, which is why they build a
 * QUrl there with no validity check. extractSubscriptionLink looks at the text's form alone, so
 * its result still has to pass that gate.
 */
#include "service/subscriptionlinks.h"

#include "service/serviceendpoints.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace vorn {

namespace {

std::optional<QUrl> parseUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Splitting the encoded path keeps an escaped slash (%2F) inside its segment. Empty parts are
// dropped, so "/" gives no segments.
QStringList pathSegments(const QUrl& url)
{
    return url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> extractSubscriptionLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("vorn://"))) {
        const auto url = parseUrl(trimmed);
        if (!url)
            return std::nullopt;
        const QUrlQuery query(*url);
        if (!query.hasQueryItem(QStringLiteral("url")))
            return std::nullopt;
        const QString link = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
        if (!link.startsWith(QStringLiteral("http")))
            return std::nullopt;
        return link;
    }
    if (trimmed.startsWith(QStringLiteral("https://")) || trimmed.startsWith(QStringLiteral("http://"))) {
        static const QRegularExpression space(QStringLiteral("\\s"));
        return trimmed.split(space).first();
    }
    return std::nullopt;
}

bool isKnownSubscriptionUrl(const QString& text, const ServiceEndpoints& endpoints)
{
    const auto url = parseUrl(text);
    if (!url || url->scheme() != u"https")
        return false;
    if (!endpoints.knownSubscriptionHosts().contains(url->host().toLower()))
        return false;
    // port() is -1 only when the link names no port, so an explicit ":443" is refused too.
    if (!url->userInfo().isEmpty() || url->port() != -1 || !url->fragment().isEmpty())
        return false;
    return !pathSegments(*url).isEmpty();
}

std::optional<QString> subscriptionToken(const QString& link)
{
    const auto url = parseUrl(link);
    if (!url || url->scheme() != u"https" || url->host().isEmpty())
        return std::nullopt;
    if (!url->userInfo().isEmpty() || url->port() != -1 || url->hasFragment())
        return std::nullopt;
    const QStringList segments = pathSegments(*url);
    if (segments.isEmpty())
        return std::nullopt;
    // "/sub/abcdef12" and "/abcdef12/x" both give abcdef12. A lone "/sub" becomes the candidate
    // itself and then fails the six-character minimum.
    const QString candidate = segments.first() == u"sub" && segments.size() >= 2 ? segments.at(1) : segments.first();
    static const QRegularExpression token(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{6,64}")));
    if (!token.match(candidate).hasMatch())
        return std::nullopt;
    return candidate;
}

QStringList subscriptionUrlCandidates(
    const QString& link, const std::optional<QString>& preferred, const ServiceEndpoints& endpoints)
{
    // A link on any other host is returned alone and unchanged, so its path and query are not sent
    // to the service's hosts.
    if (!isKnownSubscriptionUrl(link, endpoints))
        return { link };
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    QStringList candidates;
    for (const QString& host : endpoints.subscriptionHosts()) {
        QUrl other = url;
        other.setHost(host);
        candidates.append(other.toString(QUrl::FullyEncoded));
    }
    // The match is on the whole link, so a preferred one with another path or query leaves the
    // order as it is.
    if (preferred && candidates.contains(*preferred))
        candidates = movedToFront(*preferred, candidates);
    return candidates;
}

std::optional<QString> validateSubscriptionLink(
    const QString& link, const std::optional<QString>& stored, const ServiceEndpoints& endpoints)
{
    if (!isKnownSubscriptionUrl(link, endpoints))
        return QStringLiteral("Поддерживаются только подписки vorn");
    if (!stored || *stored == link)
        return std::nullopt;
    const QString oneOnly = QStringLiteral("В vorn может быть только одна подписка");
    if (!isKnownSubscriptionUrl(*stored, endpoints))
        return oneOnly;
    const QUrl was(stored->trimmed(), QUrl::StrictMode);
    const QUrl now(link.trimmed(), QUrl::StrictMode);
    if (was.path(QUrl::FullyEncoded) != now.path(QUrl::FullyEncoded)
        || was.query(QUrl::FullyEncoded) != now.query(QUrl::FullyEncoded))
        return oneOnly;
    return std::nullopt;
}

} // namespace vorn
