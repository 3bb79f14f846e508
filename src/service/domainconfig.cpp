#include "service/domainconfig.h"

#include "platform/outsidejson.h"
#include "store/settingsstore.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/pendingrun.h"
#include "service/serviceaccess.h"
#include "service/subscriptionlinks.h"

#include <QPointer>
#include <QRegularExpression>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const QString kConfigPath = QStringLiteral("/api/app/config");
constexpr size_t kMaxSubscriptionHosts = 32;
constexpr size_t kMaxDownloadHosts = 16;
constexpr size_t kMaxApiBases = 16;

// The group around the prefixes keeps their "|" from splitting the whole pattern. After the prefix
// come one or more labels of up to 63 characters and a final label of letters, so with s as prefix
// "s.example.com" matches and "s.com" does not; capitals and ports fail too.
QRegularExpression hostPattern(const QString& prefixes)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("(?:") + prefixes
        + QStringLiteral(")\\.(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z]{2,63}")));
}

// A non-empty list of at most limit texts that all match; none otherwise.
std::optional<QStringList> hostList(
    const json& document, const char* key, size_t limit, const QRegularExpression& pattern)
{
    if (!document.contains(key) || !document[key].is_array())
        return std::nullopt;
    const json& list = document[key];
    // The limit is inclusive: 32 subscription hosts pass, 33 refuse the list.
    if (list.empty() || list.size() > limit)
        return std::nullopt;
    QStringList hosts;
    for (const json& entry : list) {
        if (!entry.is_string())
            return std::nullopt;
        const QString host = QString::fromStdString(entry.get<std::string>());
        if (!pattern.match(host).hasMatch())
            return std::nullopt;
        hosts.append(host);
    }
    return hosts;
}

DocumentFetch configFetchLimits()
{
    return { DomainConfigService::kConnectTimeout, DomainConfigService::kTotalLimit, DomainConfigService::kMaxBytes,
        QStringLiteral("Domain config unavailable"), QStringLiteral("Domain config too large") };
}

} // namespace

void applyDomainConfig(const json& document, ServiceEndpoints& endpoints)
{
    // contains() comes before operator[], which on a const object needs an existing key. The
    // comparison is numeric, so 1.0 passes and the string "1" does not.
    if (!document.is_object() || !document.contains("version") || !document["version"].is_number()
        || document["version"] != 1)
        throw FormatError(QStringLiteral("Unsupported domain config"));

    static const QRegularExpression subscriptionPattern = hostPattern(QStringLiteral("s|upd"));
    static const QRegularExpression downloadPattern = hostPattern(QStringLiteral("dl|upl"));
    const auto subscriptionHosts = hostList(document, "subscription_hosts", kMaxSubscriptionHosts, subscriptionPattern);
    const auto downloadHosts
        = subscriptionHosts ? hostList(document, "download_hosts", kMaxDownloadHosts, downloadPattern) : std::nullopt;
    if (!subscriptionHosts || !downloadHosts)
        throw FormatError(QStringLiteral("Invalid domain config"));

    if (!document.contains("api_bases") || !document["api_bases"].is_array() || document["api_bases"].empty()
        || document["api_bases"].size() > kMaxApiBases)
        throw FormatError(QStringLiteral("Invalid API bases"));
    QStringList apiBases;
    for (const json& entry : document["api_bases"]) {
        const QString base = entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString();
        if (!isValidApiBase(base))
            throw FormatError(QStringLiteral("Invalid API base"));
        apiBases.append(base);
    }

    // Nothing above touches the endpoints, so a throw leaves the old lists whole. The built-in
    // download hosts are appended after the fetched ones, outside the limit of 16.
    endpoints.setSubscriptionHosts(*subscriptionHosts);
    endpoints.setDownloadHosts(*downloadHosts + ServiceEndpoints::builtInDownloadHosts());
    endpoints.setApiBaseUrls(apiBases);
}

QCoro::Task<json> fetchDomainConfig(
    QUrl uri, QString token, std::optional<QString> proxy, Clock* clock, const HttpTransport* transport)
{
    const DocumentFetch limits = configFetchLimits();
    HttpHeaders headers;
    headers.append({ QByteArrayLiteral("authorization"), "Bearer " + token.toUtf8() });
    const QString text
        = co_await fetchDocumentText(std::move(uri), std::move(headers), limits, std::move(proxy), clock, transport);
    const QByteArray utf8 = text.toUtf8();
    std::optional<json> document = parseOutsideJson(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!document || !document->is_object())
        throw FormatError(QStringLiteral("Invalid domain config"));
    co_return std::move(*document);
}

DomainConfigService::DomainConfigService(ServiceAccess& access, QObject* parent)
    : QObject(parent)
    , m_access(access)
{
}

DomainConfigService::~DomainConfigService() = default;

void DomainConfigService::loadStored()
{
    if (m_storedLoaded)
        return;
    m_storedLoaded = true;
    const auto stored = m_access.settings().domainConfig();
    if (!stored || !stored->contains("config"))
        return;
    try {
        applyDomainConfig((*stored)["config"], m_access.endpoints());
        // A stored copy need not carry its time: find, not a const operator[].
        const auto updated = stored->find("updated");
        if (updated != stored->end() && updated->is_number_integer())
            m_lastUpdatedAt = updated->get<qint64>();
    } catch (const std::exception&) {
        // A damaged copy leaves the built-in lists in place.
    }
}

QCoro::Task<bool> DomainConfigService::refresh(QString link, bool force, std::optional<QString> proxy)
{
    loadStored();
    const auto token = subscriptionToken(link);
    if (!token)
        co_return false;
    QPointer<DomainConfigService> self(this);
    if (m_pending) {
        // A waiter whose token matches the run's returns false whatever the outcome; one with
        // another token goes on to the checks for its own attempt.
        co_await PendingRun::wait(m_pending);
        if (!self || m_lastAttemptToken == token)
            co_return false;
    }
    const qint64 now = m_access.clock().nowMs();
    // force skips this check of six hours (21,600,000 ms) but not the 60 s spacing below, which
    // holds back only a repeat of the last token.
    if (!force && m_lastUpdatedAt && now - *m_lastUpdatedAt < Millis(kRefreshInterval).count())
        co_return false;
    if (m_lastAttemptToken == token && m_lastAttemptAt && now - *m_lastAttemptAt < Millis(kAttemptSpacing).count())
        co_return false;

    // Noted before the request, so failed attempts count for the spacing and waiters can compare
    // their token with the running one.
    m_lastAttemptToken = token;
    m_lastAttemptAt = now;
    auto run = std::make_shared<PendingRun>();
    m_pending = run;
    const bool result = co_await request(*token, std::move(proxy));
    // Several waiters may each start a run after the same one ends, so a run clears m_pending only
    // while it is still the registered one. finish() follows even when the service is gone, since
    // waiters would otherwise stay suspended.
    if (self && m_pending == run)
        m_pending.reset();
    run->finish(result);
    co_return result;
}

QCoro::Task<bool> DomainConfigService::request(QString token, std::optional<QString> proxy)
{
    try {
        std::function<QCoro::Task<bool>(QUrl)> attempt
            = [this, token, proxy](QUrl uri) { return fetchAndApply(std::move(uri), token, proxy); };
        co_return co_await m_access.runWithApiFailover<bool>(kConfigPath, std::move(attempt), proxy);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> DomainConfigService::fetchAndApply(QUrl uri, QString token, std::optional<QString> proxy)
{
    QPointer<DomainConfigService> self(this);
    ServiceAccess* access = &m_access;
    QPointer<ServiceAccess> accessGuard(access);
    const json document = co_await fetchDomainConfig(
        std::move(uri), std::move(token), std::move(proxy), &access->clock(), access->transport());
    if (!self || !accessGuard)
        throw FormatError(QStringLiteral("Domain configuration dropped"));
    applyDomainConfig(document, m_access.endpoints());
    const qint64 now = m_access.clock().nowMs();
    m_lastUpdatedAt = now;
    // Reached only after applyDomainConfig() accepted the document. The two keys are the ones
    // loadStored() reads back.
    m_access.settings().setDomainConfig(json { { "config", document }, { "updated", now } });
    co_return true;
}

QCoro::Task<bool> DomainConfigService::isAllowedSubscriptionUrl(QString link)
{
    loadStored();
    if (isKnownSubscriptionUrl(link, m_access.endpoints()))
        co_return true;
    QPointer<DomainConfigService> self(this);
    // The result is ignored: a call that joined another run gets false although the lists may have
    // changed, so they are checked again.
    co_await refresh(link, true);
    co_return self&& isKnownSubscriptionUrl(link, m_access.endpoints());
}

} // namespace vorn
