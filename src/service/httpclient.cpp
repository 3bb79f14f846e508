/*
 * Sends HTTP requests through Qt's network stack as coroutines and turns each outcome into an
 * HttpResponse or an HttpError. HttpClient::send() creates an exchange per request, starts it and
 * waits for its done signal; the exchange collects the body, runs the timers and keeps the first
 * error. Timeouts, an oversized body and a closed client all go through fail(), which aborts the
 * reply, and the reply's finished signal leads to finish(). takeResult() belongs after that point
 * and is called once, as it moves the response out. fetchDocumentText() builds a one-request
 * client on top with stricter options.
 */
#include "service/httpclient.h"

#include "service/formaterror.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <qcorosignal.h>

namespace vorn {

namespace {

const QString kCancelled = QStringLiteral("Request cancelled");

// One request in flight: its reply, its two time-outs and its body buffer.
// The waiting task is resumed from the event loop, never from inside an
// abort, so closing a client does not run its callers' code on its stack.
class HttpExchange final : public QObject {
    Q_OBJECT
public:
    // The options are copied, so the exchange does not read them from a client that may be gone.
    // The timers are only set up here and begin in start().
    HttpExchange(const HttpOptions& options, QUrl url)
        : m_options(options)
    {
        m_response.url = std::move(url);
        Clock* clock = options.clock ? options.clock : &m_systemClock;
        m_connectTimer = clock->createTimer();
        m_totalTimer = clock->createTimer();
        m_connectTimer->setSingleShot(true);
        m_totalTimer->setSingleShot(true);
        connect(m_connectTimer.get(), &ClockTimer::timeout, this,
            [this] { fail(HttpError(HttpError::Kind::timeout, QStringLiteral("Connection timed out"))); });
        connect(m_totalTimer.get(), &ClockTimer::timeout, this,
            [this] { fail(HttpError(HttpError::Kind::timeout, QStringLiteral("Request timed out"))); });
    }

    void start(QNetworkAccessManager* manager, const HttpRequest& request)
    {
        QNetworkRequest netRequest(request.url);
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        netRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (!m_options.userAgent.isEmpty())
            netRequest.setRawHeader("User-Agent", m_options.userAgent);
        // setRawHeader() replaces an earlier value of the same name, so a User-Agent among the
        // request headers wins over the one in the options.
        for (const auto& [name, value] : request.headers)
            netRequest.setRawHeader(name, value);
        // Last before sending, so the transport sees the complete request.
        if (m_options.transport)
            m_options.transport->route(netRequest);

        if (m_options.connectTimeout.count() > 0)
            m_connectTimer->start(m_options.connectTimeout);
        if (m_options.totalLimit.count() > 0)
            m_totalTimer->start(m_options.totalLimit);

        m_reply = request.body ? manager->sendCustomRequest(netRequest, request.method, *request.body)
                               : manager->sendCustomRequest(netRequest, request.method);
        // Whichever of these signals arrives first ends the connect limit; from then on only the
        // total limit runs.
        const auto connected = [this] { m_connectTimer->stop(); };
        connect(m_reply, &QNetworkReply::requestSent, this, connected);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, connected);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            m_connectTimer->stop();
            readBody();
        });
        connect(m_reply, &QNetworkReply::finished, this, &HttpExchange::onFinished);
    }

    void fail(HttpError error)
    {
        if (m_finished || m_error)
            return;
        // Stored before abort(), which can lead back into onFinished() before it returns: with
        // m_error set, readBody() takes nothing more and evaluate() is skipped, so the first error
        // stands.
        m_error = std::move(error);
        if (m_reply)
            m_reply->abort(); // finishes the reply, and with it the exchange
        else
            finish();
    }

    void cancel() { fail(HttpError(HttpError::Kind::cancelled, kCancelled)); }

    bool isFinished() const { return m_finished; }

    HttpResponse takeResult()
    {
        if (m_error)
            throw *m_error;
        return std::move(m_response);
    }

Q_SIGNALS:
    void done();

private:
    void readBody()
    {
        if (!m_reply || m_error)
            return;
        m_response.body += m_reply->readAll();
        // Strictly greater: with a cap of 16384, a body of 16384 bytes passes and 16385 fails.
        if (m_options.maxBodyBytes && m_response.body.size() > *m_options.maxBodyBytes) {
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_response.status = status;
            fail(HttpError(HttpError::Kind::tooLarge, QStringLiteral("Response body too large")));
        }
    }

    void onFinished()
    {
        if (m_finished)
            return;
        // Takes the bytes still buffered. This last read can itself exceed the cap, so m_error is
        // tested after it.
        readBody();
        if (!m_error)
            evaluate();
        finish();
    }

    void evaluate()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer arrived, as with a refused connection; the reply's own
        // error text is used then.
        if (!status.isValid() || status.toInt() <= 0) {
            m_error = HttpError(HttpError::Kind::connection, m_reply->errorString());
            return;
        }
        m_response.status = status.toInt();
        for (const auto& [name, value] : m_reply->rawHeaderPairs())
            m_response.headers.append({ name, value });
        const bool accepted
            = m_options.acceptStatus ? m_options.acceptStatus(m_response.status) : m_response.isSuccess();
        if (!accepted) {
            m_error = HttpError(
                HttpError::Kind::badStatus, QStringLiteral("HTTP status %1").arg(m_response.status), m_response);
            return;
        }
        if (m_options.strictUtf8) {
            m_response.text = decodeUtf8Strict(m_response.body);
            if (!m_response.text)
                m_error = HttpError(HttpError::Kind::malformedText, QStringLiteral("Malformed UTF-8 body"), m_response);
        }
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_connectTimer->stop();
        m_totalTimer->stop();
        if (m_reply) {
            // Disconnected first so no further signal reaches the exchange, and deleted later
            // because finish() can run inside one of the reply's own signals.
            m_reply->disconnect(this);
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        QMetaObject::invokeMethod(this, &HttpExchange::done, Qt::QueuedConnection);
    }

    HttpOptions m_options;
    // Declared ahead of the timers it may have created, so it is destroyed after them.
    SystemClock m_systemClock;
    std::unique_ptr<ClockTimer> m_connectTimer;
    std::unique_ptr<ClockTimer> m_totalTimer;
    QPointer<QNetworkReply> m_reply;
    HttpResponse m_response;
    std::optional<HttpError> m_error;
    bool m_finished = false;
};

} // namespace

std::optional<QNetworkProxy> parseProxyDirective(const QString& directive)
{
    const QString text = directive.trimmed();
    if (text == u"DIRECT")
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (!text.startsWith(QStringLiteral("PROXY ")))
        return std::nullopt;
    const QString rest = text.mid(6).trimmed();
    // The last "@" ends the credentials and their first ":" splits them, so "PROXY
    // user:a@b:c@host:8080" gives the user "user", the password "a@b:c", the host "host" and port
    // 8080.
    const qsizetype at = rest.lastIndexOf(u'@');
    const QString credentials = at >= 0 ? rest.left(at) : QString();
    const QString address = at >= 0 ? rest.mid(at + 1) : rest;
    const qsizetype colon = address.lastIndexOf(u':');
    // Refuses both a missing port and an empty host.
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, address.left(colon), quint16(port));
    if (at >= 0) {
        const qsizetype split = credentials.indexOf(u':');
        proxy.setUser(split >= 0 ? credentials.left(split) : credentials);
        proxy.setPassword(split >= 0 ? credentials.mid(split + 1) : QString());
    }
    return proxy;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs when the result is assigned to the QString, so hasError() is read
    // afterwards. Stateless makes a sequence cut off at the end an error, and ConvertInitialBom
    // keeps a leading byte order mark in the text.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

HttpClient::HttpClient(HttpOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
    // A directive that does not parse leaves m_proxy empty, and send() then refuses every request
    // instead of going out directly. Without a directive NoProxy is set explicitly, which also
    // bypasses an application-wide proxy.
    if (m_options.proxy)
        m_proxy = parseProxyDirective(*m_options.proxy);
    else
        m_proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    if (m_proxy)
        m_manager->setProxy(*m_proxy);
}

HttpClient::~HttpClient()
{
    // Must come before m_manager is destroyed, since its running replies are aborted here.
    close();
}

void HttpClient::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a send() made while the exchanges are being cancelled is refused.
    m_closed = true;
    Q_EMIT closing();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    if (m_closed)
        throw HttpError(HttpError::Kind::cancelled, kCancelled);
    if (!m_proxy)
        throw HttpError(HttpError::Kind::connection, QStringLiteral("Invalid proxy directive"));
    if (!request.url.isValid() || request.url.host().isEmpty())
        throw HttpError(HttpError::Kind::connection, QStringLiteral("Invalid address"));

    // The exchange outlives this client if the client goes away mid-request:
    // the task then finishes as cancelled without touching the client.
    auto exchange = std::make_shared<HttpExchange>(m_options, request.url);
    connect(this, &HttpClient::closing, exchange.get(), &HttpExchange::cancel);
    exchange->start(m_manager.get(), request);
    // done is queued, so it cannot fire between this check and the wait. An exchange that already
    // finished in start() is read directly.
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::done);
    co_return exchange->takeResult();
}

QCoro::Task<QString> fetchDocumentText(QUrl uri, HttpHeaders headers, DocumentFetch limits,
    std::optional<QString> proxy, Clock* clock, const HttpTransport* transport)
{
    HttpOptions options;
    options.connectTimeout = limits.connectTimeout;
    options.totalLimit = limits.totalLimit;
    options.proxy = std::move(proxy);
    options.maxBodyBytes = limits.maxBytes;
    options.strictUtf8 = true;
    options.acceptStatus = [](int status) { return status == 200; };
    options.clock = clock;
    options.transport = transport;
    HttpClient client(options);
    HttpRequest request;
    request.url = std::move(uri);
    request.headers = std::move(headers);
    try {
        HttpResponse response = co_await client.send(std::move(request));
        // text is set here: strictUtf8 is on, and a body that does not decode makes takeResult()
        // throw.
        co_return *response.text;
    } catch (const HttpError& error) {
        // The refused answer stays attached under the caller's message. Timeouts, cancellation and
        // malformed text pass through unchanged.
        if (error.kind() == HttpError::Kind::badStatus)
            throw HttpError(HttpError::Kind::badStatus, limits.unavailableMessage, error.response());
        if (error.kind() == HttpError::Kind::tooLarge)
            throw FormatError(limits.tooLargeMessage);
        throw;
    }
}

} // namespace vorn

#include "httpclient.moc"
