#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn {

using namespace std::chrono_literals;

class HttpTransport;
class PendingRun;
class ServiceAccess;
class ServiceEndpoints;

// Checks a domain configuration and puts its three lists in place of the
// current ones: all of them or, on a FormatError, none.
void applyDomainConfig(const nlohmann::ordered_json& document, ServiceEndpoints& endpoints);

// One GET of the configuration with the subscription's token as the bearer:
// 4 s to connect, 8 s in all, at most 16384 bytes of strict UTF-8 JSON object.
QCoro::Task<nlohmann::ordered_json> fetchDomainConfig(
    QUrl uri, QString token, std::optional<QString> proxy, Clock* clock, const HttpTransport* transport);

// The service's answer to "which hosts are mine": fetched through the API
// failover for the subscription's token, applied, stored, and applied again
// at the next start.
class DomainConfigService : public QObject {
    Q_OBJECT
public:
    static constexpr auto kRefreshInterval = std::chrono::hours(6);
    static constexpr auto kAttemptSpacing = 60s;
    static constexpr auto kConnectTimeout = 4s;
    static constexpr auto kTotalLimit = 8s;
    static constexpr qint64 kMaxBytes = 16384;

    explicit DomainConfigService(ServiceAccess& access, QObject* parent = nullptr);
    ~DomainConfigService() override;

    // Applies the stored copy, once per run; a bad copy leaves the built-in lists.
    void loadStored();
    // True when a new configuration was fetched and applied; never fails.
    QCoro::Task<bool> refresh(QString link, bool force = false, std::optional<QString> proxy = std::nullopt);
    // Whether the link is the service's, asking the service once for a link
    // on a host not known yet.
    QCoro::Task<bool> isAllowedSubscriptionUrl(QString link);

    std::optional<qint64> lastUpdatedAt() const { return m_lastUpdatedAt; }

private:
    QCoro::Task<bool> request(QString token, std::optional<QString> proxy);
    QCoro::Task<bool> fetchAndApply(QUrl uri, QString token, std::optional<QString> proxy);

    ServiceAccess& m_access;
    std::shared_ptr<PendingRun> m_pending;
    std::optional<qint64> m_lastUpdatedAt;
    std::optional<qint64> m_lastAttemptAt;
    std::optional<QString> m_lastAttemptToken;
    bool m_storedLoaded = false;
};

} // namespace vorn
