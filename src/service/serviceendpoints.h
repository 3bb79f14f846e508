#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vorn {

// Puts value first and keeps every other entry in its order, without duplicates.
QStringList movedToFront(const QString& value, const QStringList& list);
// First occurrences only, order kept.
QStringList withoutDuplicates(const QStringList& list);

// An API base as the service publishes it: "https://app." and a lower-case
// domain, without port, path or trailing slash.
bool isValidApiBase(const QString& base);

// The process-wide lists of the service's endpoints: built in, replaced by an
// applied domain configuration and reordered by the API failover. One object
// of the application holds them; tests make their own.
class ServiceEndpoints {
public:
    ServiceEndpoints();

    static QStringList builtInApiBases();
    static QStringList builtInDownloadHosts();
    static QStringList builtInSubscriptionHosts();

    const QStringList& apiBaseUrls() const { return m_apiBaseUrls; }
    void setApiBaseUrls(const QStringList& bases) { m_apiBaseUrls = withoutDuplicates(bases); }

    const QStringList& downloadHosts() const { return m_downloadHosts; }
    void setDownloadHosts(const QStringList& hosts) { m_downloadHosts = withoutDuplicates(hosts); }
    // The host that served a download is tried first next time.
    void promoteDownloadHost(const QString& host) { m_downloadHosts = movedToFront(host, m_downloadHosts); }

    const QStringList& subscriptionHosts() const { return m_subscriptionHosts; }
    void setSubscriptionHosts(const QStringList& hosts) { m_subscriptionHosts = withoutDuplicates(hosts); }

    // The built-in subscription hosts followed by the current ones; the
    // built-in ones stay the service's own whatever a configuration says.
    QStringList knownSubscriptionHosts() const;

    // The same download on every download host, the given one first; empty
    // unless it is a plain https address on one of them.
    QList<QUrl> downloadUrlCandidates(const QUrl& uri) const;

    // What the failover remembers between requests.
    std::optional<QString> lastGoodBase;
    std::optional<QString> lastBootstrapKey;

private:
    QStringList m_apiBaseUrls;
    QStringList m_downloadHosts;
    QStringList m_subscriptionHosts;
};

} // namespace vorn
