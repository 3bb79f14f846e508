#pragma once

#include "service/httpclient.h"
#include "service/serviceendpoints.h"
#include "service/signedbootstrap.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class Clock;
class DomainConfigService;
class SettingsStore;

// Whether a failure moves on to the next API base.
using RetryTest = std::function<bool(const std::exception_ptr&)>;

// An answer that means the host is blocked, proxied or wrong rather than the
// service's API speaking: the next base is tried.
bool isFailoverResponse(const HttpResponse& response);
// The retry test of apiRequest: HTTP failures without an answer, with a
// failover answer or with a refused 2xx answer; never a cancellation.
bool isFailoverError(const std::exception_ptr& error);
// 24 characters of a-z and 0-9 from the secure random source.
QString randomNonce();

struct ApiRequestOptions {
    QByteArray method = "GET";
    QList<std::pair<QString, QString>> query;
    HttpHeaders headers;
    std::function<QByteArray()> body; // built anew for each base; none sends no body
};

// The service access of one process: the endpoint lists, the signed
// bootstrap, the domain configuration and the API failover over them. The
// application creates one; tests create their own with a local transport.
class ServiceAccess : public QObject {
    Q_OBJECT
public:
    ServiceAccess(SettingsStore& settings, Clock& clock, const HttpTransport* transport = nullptr,
        BootstrapSource bootstrapSource = BootstrapSource::builtIn(), QObject* parent = nullptr);
    ~ServiceAccess() override;

    ServiceEndpoints& endpoints() { return m_endpoints; }
    const ServiceEndpoints& endpoints() const { return m_endpoints; }
    SignedBootstrap& bootstrap() { return *m_bootstrap; }
    DomainConfigService& domainConfig() { return *m_domainConfig; }
    SettingsStore& settings() { return m_settings; }
    Clock& clock() { return m_clock; }
    const HttpTransport* transport() const { return m_transport; }

    // Options of a request to the service's infrastructure, timed by this
    // access's clock and sent through its transport.
    HttpOptions httpOptions(Millis connectTimeout, Millis totalLimit, std::optional<QString> proxy) const;

    // Tries the attempt on every known API base, bootstrap bases first, each
    // at most once, with a forced bootstrap refresh between two passes. The
    // base that answers goes to the front for the next request.
    template <typename T>
    QCoro::Task<T> runWithApiFailover(QString path, std::function<QCoro::Task<T>(QUrl)> attempt,
        std::optional<QString> proxy = std::nullopt, RetryTest retry = RetryTest())
    {
        std::optional<T> result;
        // Named, not a temporary: g++ 12 may destroy temporaries of a
        // co_await expression twice.
        std::function<QCoro::Task<>(QUrl)> store
            = [&result, &attempt](QUrl uri) { return storeResult<T>(result, attempt, std::move(uri)); };
        co_await runFailover(std::move(path), std::move(store), std::move(proxy), std::move(retry));
        co_return std::move(*result);
    }

    // One request to the API through the failover. An answer the accept test
    // refuses, or one that isFailoverResponse marks, moves on to the next base.
    QCoro::Task<HttpResponse> apiRequest(
        HttpClient& client, QString path, std::function<bool(const HttpResponse&)> accept, ApiRequestOptions options);
    // A GET without query or body. An overload rather than a default
    // argument: g++ 12 destroys a braced default argument of a coroutine
    // twice when the call is awaited.
    QCoro::Task<HttpResponse> apiRequest(
        HttpClient& client, QString path, std::function<bool(const HttpResponse&)> accept)
    {
        return apiRequest(client, std::move(path), std::move(accept), ApiRequestOptions());
    }

private:
    template <typename T>
    static QCoro::Task<> storeResult(
        std::optional<T>& out, const std::function<QCoro::Task<T>(QUrl)>& attempt, QUrl uri)
    {
        out = co_await attempt(std::move(uri));
    }

    QCoro::Task<> runFailover(
        QString path, std::function<QCoro::Task<>(QUrl)> attempt, std::optional<QString> proxy, RetryTest retry);

    SettingsStore& m_settings;
    Clock& m_clock;
    const HttpTransport* m_transport;
    ServiceEndpoints m_endpoints;
    std::unique_ptr<SignedBootstrap> m_bootstrap;
    std::unique_ptr<DomainConfigService> m_domainConfig;
};

} // namespace vorn
