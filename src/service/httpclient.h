#pragma once

#include "platform/clock.h"
#include "service/httperror.h"
#include "service/httpresponse.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace vorn {

// How a request reaches the network. Without one a request goes out as
// addressed and is checked against the system's trust store; the test peers
// supply one that maps the service's hosts to local servers and trusts their
// own authority. Nothing in the application constructs another.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual void route(QNetworkRequest& request) const = 0;
};

// "PROXY user:password@host:port" (credentials optional) or "DIRECT"; none for
// anything else.
std::optional<QNetworkProxy> parseProxyDirective(const QString& directive);

// UTF-8 that refuses malformed bytes instead of replacing them.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

struct HttpOptions {
    Millis connectTimeout { 0 }; // until the request is on the wire; 0: no limit
    Millis totalLimit { 0 }; // the whole exchange; 0: no limit
    std::optional<QString> proxy; // proxy directive; none goes out directly
    QByteArray userAgent;
    std::optional<qint64> maxBodyBytes; // the request is aborted once the body would exceed it
    bool strictUtf8 = false; // the body must decode as UTF-8 (HttpResponse::text)
    std::function<bool(int)> acceptStatus; // default: 200..299
    Clock* clock = nullptr; // the time-outs' clock; the system clock when none
    const HttpTransport* transport = nullptr;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers; // sent in this order
    std::optional<QByteArray> body;
};

// An HTTP client of the application's own requests. Redirects are never
// followed: a 3xx answer comes back as it is. Each client has its own
// connection manager; close() (or destroying the client) aborts what is
// running, and those requests fail as cancelled.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpOptions options = {}, QObject* parent = nullptr);
    ~HttpClient() override;

    const HttpOptions& options() const { return m_options; }

    // The answer, or HttpError. A status outside acceptStatus fails with
    // badStatus and the answer attached.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void closing();

private:
    HttpOptions m_options;
    std::optional<QNetworkProxy> m_proxy;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_closed = false;
};

// A small document of the service's infrastructure: GET without redirects,
// only a 200 answer, a capped body of strict UTF-8. A refused status fails
// with HttpError(unavailableMessage), a body over the cap with
// FormatError(tooLargeMessage).
struct DocumentFetch {
    Millis connectTimeout { 0 };
    Millis totalLimit { 0 };
    qint64 maxBytes = 0;
    QString unavailableMessage;
    QString tooLargeMessage;
};

QCoro::Task<QString> fetchDocumentText(QUrl uri, HttpHeaders headers, DocumentFetch limits,
    std::optional<QString> proxy, Clock* clock, const HttpTransport* transport);

} // namespace vorn
