#pragma once

#include "base/helperclient.h"
#include "platform/clock.h"
#include "service/httpresponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace vorn {

using namespace std::chrono_literals;

struct ProbeHttpOptions {
    std::optional<QString> proxy; // proxy directive; none goes out directly
    Millis connectTimeout = 6s; // until the request is on the wire
    Millis idleTimeout { 0 }; // a transfer with no bytes this long is aborted; 0: none
    bool followRedirects = false;
    QByteArray userAgent = QByteArrayLiteral("vorn/1.0");
    Clock* clock = nullptr; // the system clock when none
};

// One answer of a ProbeHttpClient, its body read as it streams in.
class ProbeHttpReply : public QObject {
    Q_OBJECT
public:
    explicit ProbeHttpReply(QNetworkReply* reply, Clock* clock);
    ~ProbeHttpReply() override;

    int status() const { return m_status; }
    // The address after the redirects that were followed.
    QUrl finalUrl() const;
    std::optional<QByteArray> header(const QByteArray& name) const;
    // The next chunk of the body, none at its end; throws ProbeError on a
    // failure or when gap passes without bytes (the transfer is aborted).
    QCoro::Task<std::optional<QByteArray>> nextChunk(Millis gap);
    // The whole body within limit; throws ProbeError.
    QCoro::Task<QByteArray> readAll(Millis limit);
    // Waits for the next event of the transfer (bytes in or out, the end);
    // false when limit passed first.
    QCoro::Task<bool> awaitProgress(Millis limit);
    bool isFinished() const { return m_finished; }
    QString error() const { return m_error; }
    void abort();
    qint64 bytesSent() const { return m_sent; }

Q_SIGNALS:
    void progressed();

private:
    friend class ProbeHttpClient;
    void take();
    void notify();
    bool hasHead() const;
    std::optional<QString> failure() const;
    QCoro::Task<bool> waitUntil(qint64 deadline, std::function<bool()> ready);

    QPointer<QNetworkReply> m_reply;
    Clock* m_clock;
    int m_status = 0;
    QByteArray m_buffer;
    bool m_finished = false;
    QString m_error;
    qint64 m_sent = 0;
    bool m_notifying = false;
    bool m_requestSent = false;
    bool m_followsRedirects = false;
};

// The HTTP client of a measurement: one proxy for every request, no
// redirects followed, no cache or cookies. closeForce() ends every open
// transfer at once.
class ProbeHttpClient : public QObject {
    Q_OBJECT
public:
    explicit ProbeHttpClient(ProbeHttpOptions options, QObject* parent = nullptr);
    ~ProbeHttpClient() override;

    const ProbeHttpOptions& options() const { return m_options; }
    void setUserAgent(const QByteArray& agent) { m_options.userAgent = agent; }
    void setFollowRedirects(bool follow) { m_options.followRedirects = follow; }

    // Sends the request; completes when the response head is in (status
    // and headers). openLimit counts from the start (at most the client's
    // connection time-out), headLimit from there. Throws ProbeError.
    QCoro::Task<std::unique_ptr<ProbeHttpReply, LaterDeleter>> open(QByteArray method, QUrl url, Millis openLimit,
        Millis headLimit, HttpHeaders headers = {}, QIODevice* body = nullptr);
    // Sends the request and returns at once, before any answer. A body
    // without a parent goes to the reply.
    std::unique_ptr<ProbeHttpReply, LaterDeleter> start(
        const QByteArray& method, const QUrl& url, const HttpHeaders& headers = {}, QIODevice* body = nullptr);
    // GET with the whole body within bodyLimit, strict UTF-8.
    QCoro::Task<std::pair<int, QString>> fetchText(QUrl url, Millis openLimit, Millis headLimit, Millis bodyLimit);

    void closeForce();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void closing();

private:
    ProbeHttpOptions m_options;
    SystemClock m_systemClock;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_closed = false;
    bool m_badProxy = false;
};

} // namespace vorn
