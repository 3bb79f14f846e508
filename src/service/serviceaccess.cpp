/*
 * Runs requests against a list of interchangeable API bases until one answers. apiRequest wraps
 * apiAttempt as the attempt and isFailoverError as the retry test, and the template in the header
 * feeds both to runFailover, which owns the loop. Each pass rebuilds the order from the
 * bootstrap's bases and the endpoint lists, and a success writes its base back into those lists,
 * so one request's outcome steers the next. The object may be destroyed during an await, so code
 * after one checks a QPointer before touching members.
 */
#include "service/serviceaccess.h"

#include "service/domainconfig.h"
#include "service/httperror.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUrlQuery>

namespace vorn {

namespace {

// Thrown when the access was destroyed during a bootstrap refresh. Its cancelled kind makes
// isFailoverError answer false.
HttpError gone()
{
    return HttpError(HttpError::Kind::cancelled, QStringLiteral("Service access closed"));
}

// Parameters are taken by value because the coroutine outlives the call that starts it. Failures
// leave as HttpError, which the retry test then sorts into "next base" and "stop".
QCoro::Task<HttpResponse> apiAttempt(
    QPointer<HttpClient> client, QUrl uri, std::function<bool(const HttpResponse&)> accept, ApiRequestOptions options)
{
    // The client may have been destroyed while an earlier base was tried. The cancelled kind ends
    // the failover instead of failing again on each remaining base.
    if (!client)
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
    if (!options.query.isEmpty()) {
        QUrlQuery query(uri);
        for (const auto& [name, value] : options.query)
            query.addQueryItem(name, value);
        uri.setQuery(query);
    }
    HttpRequest request;
    request.method = options.method;
    request.url = uri;
    request.headers = options.headers;
    if (options.body)
        request.body = options.body();
    HttpResponse response = co_await client->send(std::move(request));
    // Must come before the success test: a 404 without a JSON object throws here, while a 404 with
    // one is the API's own refusal and goes back to the caller below. The response travels in the
    // error so that isFailoverError can judge it again.
    if (isFailoverResponse(response))
        throw HttpError(
            HttpError::Kind::badResponse, QStringLiteral("Unexpected answer from %1").arg(uri.host()), response);
    if (!response.isSuccess())
        co_return response;
    // Only 2xx answers reach the accept test, so a caller must check the status of what it gets
    // back.
    if (!accept(response))
        throw HttpError(
            HttpError::Kind::badResponse, QStringLiteral("Unexpected answer from %1").arg(uri.host()), response);
    co_return response;
}

// The download host of a bootstrap base: its first "app." becomes "dl.".
QString downloadHostOf(const QString& base)
{
    QString host = QUrl(base).host();
    const qsizetype at = host.indexOf(QStringLiteral("app."));
    if (at >= 0)
        host.replace(at, 4, QStringLiteral("dl."));
    return host;
}

} // namespace

bool isFailoverResponse(const HttpResponse& response)
{
    const int status = response.status;
    if (status == 408 || status == 421)
        return true;
    // These codes are also what a block page sends; a JSON object as the body marks the API itself
    // as the speaker.
    if (status == 403 || status == 404 || status == 451)
        return !response.hasJsonObjectBody();
    if (status < 500)
        return false;
    // A server error counts as the API's own only when it is a JSON object with "detail"; a plain
    // 502 page moves on to the next base.
    const auto body = response.json();
    return !(body && body->is_object() && body->contains("detail"));
}

bool isFailoverError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& httpError) {
        if (httpError.isCancelled())
            return false;
        const auto& response = httpError.response();
        if (!response)
            return true;
        // A 2xx response inside an error can only be a refused one, so it moves on as well. A 404
        // with a JSON object gives false on both sides and stops the failover.
        return isFailoverResponse(*response) || response->isSuccess();
    } catch (...) {
        return false;
    }
}

QString randomNonce()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString nonce;
    nonce.reserve(24);
    // bounded(36) yields 0 to 35, which covers the alphabet and leaves out the array's terminating
    // zero.
    for (int i = 0; i < 24; ++i)
        nonce.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(36)]));
    return nonce;
}

ServiceAccess::ServiceAccess(SettingsStore& settings, Clock& clock, const HttpTransport* transport,
    BootstrapSource bootstrapSource, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_transport(transport)
    , m_bootstrap(std::make_unique<SignedBootstrap>(settings, clock, std::move(bootstrapSource), transport))
    , m_domainConfig(std::make_unique<DomainConfigService>(*this))
{
}

// Defined here because the header only declares DomainConfigService, and unique_ptr needs the
// complete type to delete it.
ServiceAccess::~ServiceAccess() = default;

HttpOptions ServiceAccess::httpOptions(Millis connectTimeout, Millis totalLimit, std::optional<QString> proxy) const
{
    HttpOptions options;
    options.connectTimeout = connectTimeout;
    options.totalLimit = totalLimit;
    options.proxy = std::move(proxy);
    options.clock = &m_clock;
    options.transport = m_transport;
    return options;
}

// Bases already tried are skipped in the second pass, so that pass only reaches bases the refresh
// or a list change has added. With bootstrap base B and the list A, C, D the order is B, A, C, D.
// If C answers, the list becomes C, A, D and the next request starts C, B, A, D.
QCoro::Task<> ServiceAccess::runFailover(
    QString path, std::function<QCoro::Task<>(QUrl)> attempt, std::optional<QString> proxy, RetryTest retry)
{
    QPointer<ServiceAccess> self(this);
    co_await m_bootstrap->refresh(proxy);
    if (!self)
        throw gone();

    QSet<QString> tried;
    std::exception_ptr firstError;
    for (int pass = 0; pass < 2; ++pass) {
        const QStringList bootstrapBases = m_bootstrap->apiBases();
        const QString key = bootstrapBases.join(u'|');
        // A changed bootstrap list cancels the remembered base, so newly published bases get their
        // turn first.
        if (m_endpoints.lastBootstrapKey != key) {
            m_endpoints.lastGoodBase.reset();
            m_endpoints.lastBootstrapKey = key;
        }
        const QStringList all = withoutDuplicates(bootstrapBases + m_endpoints.apiBaseUrls());
        const auto& lastGood = m_endpoints.lastGoodBase;
        // The remembered base leads only while it still heads the endpoint list. If other code has
        // replaced or reordered that list since, the bootstrap bases come first again.
        const QStringList order = lastGood && all.contains(*lastGood) && !m_endpoints.apiBaseUrls().isEmpty()
                && m_endpoints.apiBaseUrls().first() == *lastGood
            ? movedToFront(*lastGood, all)
            : all;

        QStringList derivedHosts;
        for (const QString& base : bootstrapBases)
            derivedHosts.append(downloadHostOf(base));
        m_endpoints.setDownloadHosts(derivedHosts + m_endpoints.downloadHosts());

        for (const QString& base : order) {
            if (tried.contains(base))
                continue;
            tried.insert(base);
            std::exception_ptr error;
            const QUrl uri(base + path);
            try {
                co_await attempt(uri);
            } catch (...) {
                error = std::current_exception();
            }
            // Handled outside the catch block. The result stands even if the access is gone by
            // now; only the bookkeeping is skipped.
            if (!error) {
                if (self) {
                    m_endpoints.setApiBaseUrls(movedToFront(base, m_endpoints.apiBaseUrls()));
                    m_endpoints.lastGoodBase = base;
                }
                co_return;
            }
            // With an empty retry test every failure moves on to the next base.
            if (!self || (retry && !retry(error)))
                std::rethrow_exception(error);
            if (!firstError)
                firstError = error;
        }
        co_await m_bootstrap->refresh(proxy, true);
        if (!self)
            throw gone();
    }
    // The first failure is reported because it belongs to the most preferred base. The error below
    // is reached only when both lists were empty.
    if (firstError)
        std::rethrow_exception(firstError);
    throw HttpError(HttpError::Kind::unavailable, QStringLiteral("Нет доступных адресов vorn"));
}

QCoro::Task<HttpResponse> ServiceAccess::apiRequest(
    HttpClient& client, QString path, std::function<bool(const HttpResponse&)> accept, ApiRequestOptions options)
{
    QPointer<HttpClient> guard(&client);
    std::function<QCoro::Task<HttpResponse>(QUrl)> attempt
        = [guard, accept = std::move(accept), options = std::move(options)](
              QUrl uri) { return apiAttempt(guard, std::move(uri), accept, options); };
    RetryTest retry = isFailoverError;
    co_return co_await runWithApiFailover<HttpResponse>(
        std::move(path), std::move(attempt), std::nullopt, std::move(retry));
}

} // namespace vorn
