/*
 * Tells whether the internet can be reached by sending one request with a client made for that
 * call and reducing the outcome, failures included, to yes or no.
 */
#include "core/connectivity.h"

#include "service/httpclient.h"

namespace vorn {

QCoro::Task<bool> checkInternet(
    QUrl url, std::optional<QString> proxy, Millis timeout, Clock* clock, const HttpTransport* transport)
{
    HttpOptions options;
    options.connectTimeout = timeout;
    // Opening the request and waiting for the answer each have the time-out.
    options.totalLimit = 2 * timeout;
    options.proxy = std::move(proxy);
    // Every status is let through, so the range test below decides: 204 and 302 pass, 407 does
    // not.
    options.acceptStatus = [](int) { return true; };
    options.clock = clock;
    options.transport = transport;
    HttpClient client(options);

    HttpRequest request;
    request.url = std::move(url);
    request.headers.append({ QByteArrayLiteral("cache-control"), QByteArrayLiteral("no-store") });
    bool ok = false;
    try {
        const HttpResponse response = co_await client.send(std::move(request));
        ok = response.status > 0 && response.status < 400;
    } catch (const std::exception&) {
        ok = false;
    }
    client.close();
    co_return ok;
}

} // namespace vorn
