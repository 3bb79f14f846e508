#pragma once

#include "platform/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorn {

class ProbeHttpClient;
struct ProbeHttpOptions;
class FirstOf;

using namespace std::chrono_literals;

// A failed or timed-out step of a measurement; the text is English.
class ProbeError : public std::runtime_error {
public:
    explicit ProbeError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// A probe core's local HTTP proxy as the run sees it.
struct ProbeProxy {
    int port = 0;
    QString user; // empty: no login
    QString password;

    // "PROXY 127.0.0.1:port" or with "user:password@" before the address.
    QString directive() const;
};

// A remote HTTPS server to measure against.
struct ProbeServer {
    QString host;
    int port = 443;
    QString label;
    bool ookla = false; // from the speed-test service's list

    QString authority() const;
};

// Limits of the transport's steps.
struct ProbeTransportLimits {
    Millis proxyConnect = 5s;
    Millis connectReply = 8s;
    Millis tlsStart = 8s;
    Millis directConnect = 8s;
    Millis directOverall = 10s;
};

// The smallest index at or after from where pattern starts in buffer, or -1.
qsizetype indexOfBytes(const QByteArray& buffer, const QByteArray& pattern, qsizetype from = 0);

// Received byte chunks of one connection, then an end or an error.
class ByteStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return m_closed; }
    void addChunk(const QByteArray& bytes) { Q_EMIT chunk(bytes); }
    void addError(const QString& error) { Q_EMIT failed(error); }
    void close()
    {
        if (std::exchange(m_closed, true))
            return;
        Q_EMIT ended();
    }

Q_SIGNALS:
    void chunk(const QByteArray& bytes);
    void failed(const QString& error);
    void ended();

private:
    bool m_closed = false;
};

// One TLS byte connection of a run: queued writes, incoming chunks.
class ProbeConnection : public QObject {
    Q_OBJECT
public:
    ProbeConnection(QSslSocket* socket, QObject* parent = nullptr);

    ByteStream* stream() { return &m_incoming; }
    QSslSocket* socket() const { return m_socket; }
    void send(const QByteArray& bytes);
    void flush();
    void close();

private:
    void readAvailable();

    QPointer<QSslSocket> m_socket;
    ByteStream m_incoming;
    QByteArray m_pending;
};

// Cuts whole HTTP/1.1 responses out of a byte stream; one wait at a time.
class HttpResponseReader : public QObject {
    Q_OBJECT
public:
    HttpResponseReader(ByteStream* stream, Clock* clock, QObject* parent = nullptr);
    ~HttpResponseReader() override;

    // Completes once one whole response has been consumed from the front of
    // the buffer; throws ProbeError on a time-out, an error or the end.
    QCoro::Task<> awaitResponse(Millis timeout);
    void cancel();
    qsizetype buffered() const { return m_buffer.size(); }

private:
    struct Pending;
    void onChunk(const QByteArray& bytes);
    void onError(const QString& error);
    void tryComplete();

    Clock* m_clock;
    QList<QMetaObject::Connection> m_subscription;
    QByteArray m_buffer;
    std::shared_ptr<Pending> m_pending;
};

// One cancellable measurement run: raw TLS connections, directly or
// through the probe core's proxy, and the HTTP clients made for it.
// Closing it ends every client, socket and wait at once.
class ProbeRun : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString& message, const QString& error)>;

    ProbeRun(std::optional<ProbeProxy> proxy, Clock* clock, ProbeTransportLimits limits = {}, Log log = {},
        QObject* parent = nullptr);
    ~ProbeRun() override;

    const std::optional<ProbeProxy>& proxy() const { return m_proxy; }
    const Log& log() const { return m_log; }
    Clock* clock() const { return m_clock; }
    bool closed() const { return m_closed; }
    int socketCount() const { return int(m_sockets.size()); }
    int clientCount() const { return int(m_clients.size()); }

    // Owned by the run; throws ProbeError.
    QCoro::Task<ProbeConnection*> connect(ProbeServer server);
    // A client whose requests all go through the run's proxy.
    ProbeHttpClient* newHttpClient(ProbeHttpOptions options);
    void close();

Q_SIGNALS:
    void closing();

private:
    QCoro::Task<ProbeConnection*> connectDirect(ProbeServer server);
    QCoro::Task<ProbeConnection*> connectThroughProxy(ProbeServer server);
    QSslSocket* newSocket();
    QCoro::Task<> startTls(QSslSocket* socket, const QString& host, Millis limit);
    ProbeConnection* adopt(QSslSocket* socket);

    std::optional<ProbeProxy> m_proxy;
    Clock* m_clock;
    ProbeTransportLimits m_limits;
    Log m_log;
    bool m_closed = false;
    QList<QPointer<ProbeHttpClient>> m_clients;
    QList<QPointer<QSslSocket>> m_sockets;
};

} // namespace vorn
