/*
 * Holds the ordered host lists that API calls, downloads and subscriptions work through, and
 * derives candidate addresses from them. The lists start from built-in values, and position means
 * preference: users try entries from the front, and a success moves its entry there. The setters
 * remove duplicates, which the candidate building relies on.
 */
#include "service/serviceendpoints.h"

#include <QRegularExpression>

namespace vorn {

namespace {

// The service's own domain, its two further domains and the maker's download
// domain. Deployment values; only their order below is fixed.
const QString kOwnDomain = QStringLiteral("vorn.space");
const QString kSecondDomain = QStringLiteral("vornvpn.net");
const QString kThirdDomain = QStringLiteral("vorn-gate.com");
const QString kMakerDownloadDomain = QStringLiteral("vornlabs.dev");

} // namespace

// Also inserts a value the list lacks: C with A, C, B gives C, A, B, and D gives D, A, C, B. This
// is how a base known only from the bootstrap enters the API list once it has answered.
QStringList movedToFront(const QString& value, const QStringList& list)
{
    QStringList result { value };
    for (const QString& entry : list) {
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

QStringList withoutDuplicates(const QStringList& list)
{
    QStringList result;
    for (const QString& entry : list) {
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

// The pattern is anchored, so a trailing slash, port or capital letter fails. At least one label
// and an alphabetic ending must follow "app.", which also rules out numeric addresses. Callers can
// therefore append a path directly.
bool isValidApiBase(const QString& base)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("https://app\\.(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z]{2,63}")));
    return pattern.match(base).hasMatch();
}

ServiceEndpoints::ServiceEndpoints()
    : m_apiBaseUrls(builtInApiBases())
    , m_downloadHosts(builtInDownloadHosts())
    , m_subscriptionHosts(builtInSubscriptionHosts())
{
}

QStringList ServiceEndpoints::builtInApiBases()
{
    return { QStringLiteral("https://app.") + kSecondDomain, QStringLiteral("https://app.") + kThirdDomain,
        QStringLiteral("https://app.") + kOwnDomain };
}

QStringList ServiceEndpoints::builtInDownloadHosts()
{
    return { QStringLiteral("dl.") + kMakerDownloadDomain, QStringLiteral("upl.") + kSecondDomain,
        QStringLiteral("dl.") + kThirdDomain, QStringLiteral("dl.") + kSecondDomain,
        QStringLiteral("dl.") + kOwnDomain };
}

// Gives six hosts, the "s." and "upd." host of each domain side by side, with the own domain last
// as in the API list.
QStringList ServiceEndpoints::builtInSubscriptionHosts()
{
    QStringList hosts;
    for (const QString& domain : { kSecondDomain, kThirdDomain, kOwnDomain })
        hosts << QStringLiteral("s.") + domain << QStringLiteral("upd.") + domain;
    return hosts;
}

QStringList ServiceEndpoints::knownSubscriptionHosts() const
{
    return withoutDuplicates(builtInSubscriptionHosts() + m_subscriptionHosts);
}

QList<QUrl> ServiceEndpoints::downloadUrlCandidates(const QUrl& uri) const
{
    // The host must match a list entry exactly. Even an explicit port 443 is refused, since port()
    // returns -1 only when none is written.
    if (uri.scheme() != u"https" || !m_downloadHosts.contains(uri.host()) || uri.port() != -1
        || !uri.userInfo().isEmpty() || uri.hasFragment())
        return {};
    QList<QUrl> candidates { uri };
    for (const QString& host : m_downloadHosts) {
        if (host == uri.host())
            continue;
        // Only the host changes, so path and query stay the same on each candidate. A list of five
        // hosts gives five addresses, with the current list order after the given one.
        QUrl other = uri;
        other.setHost(host);
        candidates.append(other);
    }
    return candidates;
}

} // namespace vorn
