/*
 * A small HTTP client over Qt's network manager that gives each phase of a request its own time
 * limit. The client sends a request and wraps the Qt reply; open waits until the request is out
 * and then for the status and headers, after which the caller reads the body in chunks or as a
 * whole. Signals of the Qt reply just record state and queue a progressed signal, which wakes the
 * waiting tasks. Closing the client aborts its running replies, and failures reach the caller as
 * ProbeError.
 */
#include "measure/engine/probehttp.h"

#include "measure/engine/probetransport.h"
#include "service/httpclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vorn {

namespace {

enum Outcome { timedOut = 0, arrived = 1, closedRun = 2 };

// Failures below the HTTP layer: connection, TLS, proxy, time-out, abort.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    // Qt numbers network errors from 1 and proxy errors from 101. Errors that come from an HTTP
    // answer lie higher, such as 203 for a 404, and are no failure here: the caller gets the reply
    // with its status.
    return code >= 1 && code <= 199;
}

// Qt reports a transfer's error and its end as two queued events; an abort
// between them sets a second error, which Qt refuses with a warning. A
// failed reply ends by itself.
void abortUnlessFailed(QNetworkReply* reply)
{
    if (reply->error() == QNetworkReply::NoError)
        reply->abort();
}

} // namespace

ProbeHttpReply::ProbeHttpReply(QNetworkReply* reply, Clock* clock)
    : m_reply(reply)
    , m_clock(clock)
{
    // The waiting tasks resume from the event loop, never inside the
    // reply's own signals: they may abort or drop it.
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        take();
        notify();
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        // The last bytes are taken before the finished flag is set, so a task that sees the flag
        // also finds the rest of the body in the buffer.
        take();
        m_finished = true;
        if (const auto error = failure())
            m_error = *error;
        notify();
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        m_requestSent = true;
        notify();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // Headers can only follow a request that went out, so they count as sent too.
        m_requestSent = true;
        notify();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        m_sent = sent;
        notify();
    });
    connect(reply, &QObject::destroyed, this, [this] {
        // A Qt reply destroyed before its end, for example together with its manager, counts as
        // finished with an error; otherwise the waiting tasks would sit out their whole time
        // limit.
        if (!m_finished) {
            m_finished = true;
            m_error = QStringLiteral("closed");
        }
        notify();
    });
}

void ProbeHttpReply::notify()
{
    // Folds a burst of signals into one queued progressed(): while one is pending, further calls
    // return here. The flag is cleared before the signal is emitted, so a change made by a task it
    // wakes can queue the next one.
    if (std::exchange(m_notifying, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_notifying = false;
            Q_EMIT progressed();
        },
        Qt::QueuedConnection);
}

ProbeHttpReply::~ProbeHttpReply()
{
    if (m_reply) {
        // Disconnected first, because abort() can emit finished, which would call back into an
        // object that is being destroyed.
        m_reply->disconnect(this);
        abortUnlessFailed(m_reply);
        m_reply->deleteLater();
    }
}

std::optional<QString> ProbeHttpReply::failure() const
{
    if (!m_reply)
        return QStringLiteral("closed");
    if (isTransportError(m_reply->error()))
        return m_reply->errorString();
    return std::nullopt;
}

void ProbeHttpReply::take()
{
    if (!m_reply)
        return;
    // A missing attribute converts to 0, so 0 stands for no status so far. The first status read
    // is kept until open() clears it.
    if (m_status == 0)
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed, and reading a closed device brings nothing but a Qt warning.
    if (m_reply->isOpen())
        m_buffer += m_reply->readAll();
}

QUrl ProbeHttpReply::finalUrl() const
{
    return m_reply ? m_reply->url() : QUrl();
}

bool ProbeHttpReply::hasHead() const
{
    if (!m_reply)
        return false;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // A redirect that is being followed is not the answer yet. Once Qt
    // follows it the headers are gone but the status stays until the next
    // answer, so only a finished reply has a redirect as its answer.
    const int code = status.toInt();
    return !(m_followsRedirects && code >= 300 && code < 400 && !m_reply->isFinished());
}

std::optional<QByteArray> ProbeHttpReply::header(const QByteArray& name) const
{
    if (!m_reply || !m_reply->hasRawHeader(name))
        return std::nullopt;
    return m_reply->rawHeader(name);
}

void ProbeHttpReply::abort()
{
    if (m_reply && !m_finished)
        abortUnlessFailed(m_reply);
}

// Returns true once the condition holds and false at the deadline, and throws if this object is
// destroyed meanwhile. The deadline is a point in time, so progress does not extend it: with 5000
// ms allowed and a signal after 4000, the next wait gets 1000. The condition is tested before the
// clock, so one that already holds wins even past the deadline.
QCoro::Task<bool> ProbeHttpReply::waitUntil(qint64 deadline, std::function<bool()> ready)
{
    QPointer self(this);
    Clock* clock = m_clock;
    while (self && !ready()) {
        const qint64 left = deadline - clock->nowMs();
        if (left <= 0)
            co_return false;
        auto waiter = makeFirstOf(clock, Millis(left));
        waiter->on(this, &ProbeHttpReply::progressed, arrived);
        // The outcome is not needed, since the loop tests the condition and the remaining time
        // again.
        co_await waiter->wait();
    }
    if (!self)
        throw ProbeError(QStringLiteral("closed"));
    co_return true;
}

// Waits for a single change of whatever kind, upload progress included, and returns false when the
// limit passes first. A finished reply returns true at once, because no further signal may come.
QCoro::Task<bool> ProbeHttpReply::awaitProgress(Millis limit)
{
    if (m_finished)
        co_return true;
    auto waiter = makeFirstOf(m_clock, limit);
    waiter->on(this, &ProbeHttpReply::progressed, arrived);
    co_return co_await waiter->wait() == arrived;
}

// The gap limits the pause before the next bytes, not the whole body, so a slow but steady
// download can run on. A chunk is whatever has been buffered since the last call, so its size
// varies.
QCoro::Task<std::optional<QByteArray>> ProbeHttpReply::nextChunk(Millis gap)
{
    QPointer self(this);
    // Named: g++ 12 destroys a temporary in a co_await expression twice.
    const std::function<bool()> arrivedOrDone = [this] { return !m_buffer.isEmpty() || m_finished; };
    const bool ready = co_await waitUntil(m_clock->nowMs() + gap.count(), arrivedOrDone);
    if (!self)
        throw ProbeError(QStringLiteral("closed"));
    if (!ready) {
        abort();
        throw ProbeError(QStringLiteral("body stalled"));
    }
    // Data comes before the error: bytes that arrived ahead of a failure are still handed out, and
    // the call after that throws. None means that the body ended without an error.
    if (!m_buffer.isEmpty())
        co_return std::exchange(m_buffer, {});
    if (!m_error.isEmpty())
        throw ProbeError(m_error);
    co_return std::nullopt;
}

// Here the limit covers the whole rest of the body, and a failed transfer throws even when part of
// it has arrived.
QCoro::Task<QByteArray> ProbeHttpReply::readAll(Millis limit)
{
    QPointer self(this);
    const std::function<bool()> finished = [this] { return m_finished; };
    const bool ready = co_await waitUntil(m_clock->nowMs() + limit.count(), finished);
    if (!self)
        throw ProbeError(QStringLiteral("closed"));
    if (!ready) {
        abort();
        throw ProbeError(QStringLiteral("body timed out"));
    }
    if (!m_error.isEmpty())
        throw ProbeError(m_error);
    co_return std::exchange(m_buffer, {});
}

ProbeHttpClient::ProbeHttpClient(ProbeHttpOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    if (!m_options.clock)
        m_options.clock = &m_systemClock;
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // ProbeHttpReply's destructor releases the Qt reply, so the manager must not delete it as
    // well.
    m_manager->setAutoDeleteReplies(false);
    if (m_options.proxy) {
        const auto proxy = parseProxyDirective(*m_options.proxy);
        // An unreadable directive is remembered and makes start() throw, so that no request goes
        // out without the proxy that was asked for.
        m_badProxy = !proxy;
        if (proxy)
            m_manager->setProxy(*proxy);
    } else {
        // Set explicitly, so that a proxy from the application or system settings does not slip
        // into the measurement.
        m_manager->setProxy(QNetworkProxy::NoProxy);
    }
}

ProbeHttpClient::~ProbeHttpClient()
{
    // Runs while the manager member still exists, so the replies are aborted before their manager
    // goes.
    closeForce();
}

void ProbeHttpClient::closeForce()
{
    if (m_closed)
        return;
    // Set before the signal, so that tasks woken by the aborts already find the client closed. It
    // also makes a second call do nothing.
    m_closed = true;
    Q_EMIT closing();
}

std::unique_ptr<ProbeHttpReply, LaterDeleter> ProbeHttpClient::start(
    const QByteArray& method, const QUrl& url, const HttpHeaders& headers, QIODevice* body)
{
    if (m_closed)
        throw ProbeError(QStringLiteral("client closed"));
    if (m_badProxy)
        throw ProbeError(QStringLiteral("invalid proxy directive"));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        m_options.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    // A cached answer would be timed without any trip to the server, so the cache is neither read
    // nor filled.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!m_options.userAgent.isEmpty())
        request.setRawHeader("User-Agent", m_options.userAgent);
    // Comes after the User-Agent option, so a header of that name from the caller replaces it.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Qt aborts the transfer when no bytes move for this long; zero leaves that limit off.
    if (m_options.idleTimeout.count() > 0)
        request.setTransferTimeout(int(m_options.idleTimeout.count()));
    QNetworkReply* raw = body ? m_manager->sendCustomRequest(request, method, body)
                              : m_manager->sendCustomRequest(request, method);
    // The body is read for as long as the reply lives, which may be longer
    // than its caller's scope.
    if (body && !body->parent())
        body->setParent(raw);
    std::unique_ptr<ProbeHttpReply, LaterDeleter> reply(new ProbeHttpReply(raw, m_options.clock));
    // Set before the event loop runs again, so that hasHead() does not take a 302 that is being
    // followed for the answer.
    reply->m_followsRedirects = m_options.followRedirects;
    connect(this, &ProbeHttpClient::closing, reply.get(), &ProbeHttpReply::abort);
    return reply;
}

// Each phase has a deadline counted from its own start: with 6 s to open and 8 s for the head, the
// headers may take up to about 14 s. The reply is returned with its body still to be read.
QCoro::Task<std::unique_ptr<ProbeHttpReply, LaterDeleter>> ProbeHttpClient::open(
    QByteArray method, QUrl url, Millis openLimit, Millis headLimit, HttpHeaders headers, QIODevice* body)
{
    QPointer self(this);
    Clock* clock = m_options.clock;
    std::unique_ptr<ProbeHttpReply, LaterDeleter> reply = start(method, url, headers, body);
    QNetworkReply* raw = reply->m_reply;
    QPointer<ProbeHttpReply> watched(reply.get());
    Q_UNUSED(raw);
    ProbeHttpReply* live = reply.get();

    // Opening: until the request is on the wire (or an answer arrives).
    const Millis openWait = std::min(openLimit, m_options.connectTimeout);
    // The guarded pointer is tested first, because m_closed may be read only while the client
    // lives. Closing aborts the reply, and its end wakes this wait.
    const std::function<bool()> opened
        = [&] { return !self || m_closed || live->m_requestSent || live->m_finished || live->hasHead(); };
    const std::function<bool()> headed = [&] { return !self || m_closed || live->m_finished || live->hasHead(); };
    bool ready = co_await live->waitUntil(clock->nowMs() + openWait.count(), opened);
    // Checked ahead of the result, since an abort caused by closing also satisfies the condition
    // and would pass for progress.
    if (!watched || !self || m_closed)
        throw ProbeError(QStringLiteral("client closed"));
    if (!ready) {
        reply->abort();
        throw ProbeError(QStringLiteral("open timed out"));
    }
    // The head: status and headers.
    ready = co_await live->waitUntil(clock->nowMs() + headLimit.count(), headed);
    if (!watched || !self || m_closed)
        throw ProbeError(QStringLiteral("client closed"));
    if (!ready) {
        reply->abort();
        throw ProbeError(QStringLiteral("response head timed out"));
    }
    reply->m_status = 0; // the answer's, not a redirect's
    reply->take();
    // Still 0 means that the transfer ended without a head, so the transport error is thrown, or
    // "no answer" if Qt names none.
    if (reply->m_status == 0) {
        const QString error = reply->failure().value_or(QStringLiteral("no answer"));
        throw ProbeError(error);
    }
    co_return reply;
}

// Returns the status unjudged, so a 404 arrives with its text like a 200. The three limits follow
// one another and can add up.
QCoro::Task<std::pair<int, QString>> ProbeHttpClient::fetchText(
    QUrl url, Millis openLimit, Millis headLimit, Millis bodyLimit)
{
    auto reply = co_await open("GET", std::move(url), openLimit, headLimit);
    const int status = reply->status();
    const QByteArray body = co_await reply->readAll(bodyLimit);
    // Invalid UTF-8 is an error here, so the caller does not get text with replaced characters.
    const auto text = decodeUtf8Strict(body);
    if (!text)
        throw ProbeError(QStringLiteral("malformed UTF-8 body"));
    co_return std::make_pair(status, *text);
}

} // namespace vorn
