/*
 * Opens encrypted connections to measurement servers, directly or through a CONNECT proxy on the
 * loopback address, and cuts whole HTTP responses out of the bytes that come back.
 * ProbeRun::connect picks the route; each network step races socket signals against a time limit
 * and the run's closing() signal, and the finished socket is wrapped in a ProbeConnection. That
 * object passes received bytes to its ByteStream, where an HttpResponseReader gathers them until a
 * response is complete. The run or the socket can vanish during a wait, so both are held in
 * QPointers and checked again after each one.
 */
#include "measure/engine/probetransport.h"

#include "base/helperclient.h"
#include "measure/engine/probehttp.h"

#include <QNetworkProxy>
#include <QRegularExpression>

namespace vorn {

namespace {

const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");
// The zero-size chunk and the empty line that end a chunked body without trailer fields.
const QByteArray kLastChunk = QByteArrayLiteral("0\r\n\r\n");

// What a FirstOf wait ends with. No signal here is registered with timedOut, so that value stands
// for the limit passing first.
enum Outcome { timedOut = 0, done = 1, failed = 2, runClosed = 3, peerClosed = 4 };

} // namespace

QString ProbeProxy::directive() const
{
    // The user name alone decides; a password without a user is left out.
    if (user.isEmpty())
        return QStringLiteral("PROXY 127.0.0.1:%1").arg(port);
    return QStringLiteral("PROXY %1:%2@127.0.0.1:%3").arg(user, password).arg(port);
}

// The default HTTPS port is dropped: port 443 gives "example.org", port 8443 gives
// "example.org:8443".
QString ProbeServer::authority() const
{
    return port == 443 ? host : host + u':' + QString::number(port);
}

qsizetype indexOfBytes(const QByteArray& buffer, const QByteArray& pattern, qsizetype from)
{
    if (pattern.isEmpty())
        return from <= buffer.size() ? from : -1;
    // A negative from starts at 0. With 10 bytes and a 4-byte pattern the last start tried is 6,
    // so the comparison stays inside the buffer.
    for (qsizetype i = std::max<qsizetype>(from, 0); i + pattern.size() <= buffer.size(); ++i) {
        if (std::equal(pattern.begin(), pattern.end(), buffer.begin() + i))
            return i;
    }
    return -1;
}

// The stream keeps no bytes for late listeners. Data already waiting is therefore read through a
// queued call, which leaves the caller time to attach to stream() before control returns to the
// event loop.
ProbeConnection::ProbeConnection(QSslSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    QObject::connect(socket, &QSslSocket::readyRead, this, &ProbeConnection::readAvailable);
    QObject::connect(socket, &QSslSocket::bytesWritten, this, &ProbeConnection::flush);
    // A disconnection and the socket's destruction may both arrive; ByteStream::close() emits
    // ended() on the first call only.
    QObject::connect(socket, &QSslSocket::disconnected, this, [this] { m_incoming.close(); });
    QObject::connect(socket, &QObject::destroyed, this, [this] { m_incoming.close(); });
    QObject::connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer that hangs up ends the stream; the end is reported below.
        if (error != QAbstractSocket::RemoteHostClosedError && m_socket)
            m_incoming.addError(m_socket->errorString());
    });
    // Bytes that arrived together with the handshake's end.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ProbeConnection::readAvailable, Qt::QueuedConnection);
}

void ProbeConnection::readAvailable()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty())
        m_incoming.addChunk(bytes);
}

// New bytes go behind those still queued, so the order of the send() calls is the order on the
// wire.
void ProbeConnection::send(const QByteArray& bytes)
{
    m_pending += bytes;
    flush();
}

void ProbeConnection::flush()
{
    if (m_pending.isEmpty() || !m_socket)
        return;
    const qint64 written = m_socket->write(m_pending);
    // write() may accept fewer bytes than offered, or return -1. Only the accepted ones leave the
    // queue; the rest is tried again on the next bytesWritten() or send().
    if (written > 0)
        m_pending.remove(0, written);
}

// abort() drops what is unsent instead of waiting for it. The stream is closed even when the
// socket is already gone, so a reader still learns of the end.
void ProbeConnection::close()
{
    if (m_socket)
        m_socket->abort();
    m_incoming.close();
}

// State of one wait, shared between the reader and the waiting coroutine. The reader lets go of it
// before settling, and the coroutine's own reference keeps the error text alive.
struct HttpResponseReader::Pending {
    std::unique_ptr<FirstOf, LaterDeleter> waiter;
    QString error;
};

HttpResponseReader::HttpResponseReader(ByteStream* stream, Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
    m_subscription << connect(stream, &ByteStream::chunk, this, &HttpResponseReader::onChunk);
    m_subscription << connect(stream, &ByteStream::failed, this, &HttpResponseReader::onError);
    m_subscription << connect(stream, &ByteStream::ended, this, [this] { onError(QStringLiteral("closed")); });
    m_subscription << connect(stream, &QObject::destroyed, this, [this] { onError(QStringLiteral("closed")); });
}

// Fails an open wait instead of leaving its coroutine suspended. After the wait, awaitResponse()
// uses only its local Pending and no member, so it may resume when the reader no longer exists.
HttpResponseReader::~HttpResponseReader()
{
    onError(QStringLiteral("closed"));
}

void HttpResponseReader::cancel()
{
    for (const auto& connection : std::as_const(m_subscription))
        disconnect(connection);
    m_subscription.clear();
}

QCoro::Task<> HttpResponseReader::awaitResponse(Millis timeout)
{
    auto pending = std::make_shared<Pending>();
    pending->waiter = makeFirstOf(m_clock, timeout);
    m_pending = pending;
    // The buffer may already hold a whole response that came with the previous one. Without this
    // call the wait would need another chunk, which may never arrive. m_pending must be set first,
    // as tryComplete() settles through it.
    tryComplete();
    const int outcome = co_await pending->waiter->wait();
    if (outcome == timedOut)
        throw ProbeError(QStringLiteral("response timed out"));
    if (outcome != done)
        throw ProbeError(pending->error);
}

void HttpResponseReader::onChunk(const QByteArray& bytes)
{
    m_buffer += bytes;
    tryComplete();
}

void HttpResponseReader::onError(const QString& error)
{
    if (!m_pending || m_pending->waiter->isSettled())
        return;
    // Cleared before settling: if that resumes the coroutine at once and it starts another wait,
    // the new m_pending is not overwritten. The error text is also stored first, because the
    // coroutine reads it on waking.
    const auto pending = std::exchange(m_pending, nullptr);
    pending->error = error;
    pending->waiter->settle(failed);
}

// Runs for each chunk and at the start of each wait, and leaves the buffer alone until a response
// is complete. A head with neither a length nor chunked encoding counts as a response without a
// body and ends at its blank line.
void HttpResponseReader::tryComplete()
{
    if (!m_pending || m_pending->waiter->isSettled())
        return;
    const qsizetype head = indexOfBytes(m_buffer, kHeadEnd);
    if (head < 0)
        return;
    const QString headText = QString::fromLatin1(m_buffer.first(head));
    qsizetype end = head + kHeadEnd.size();
    static const QRegularExpression contentLength(
        QStringLiteral("content-length:\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = contentLength.match(headText); match.hasMatch()) {
        // Compared with what is left, not added to end: a length near the top
        // of 64 bits would overflow. One beyond them never arrives either.
        bool ok = false;
        const qint64 length = match.captured(1).toLongLong(&ok);
        // With the blank line's start at 100, end is 104. A buffer of 120 bytes has 16 left, so a
        // length of 20 waits for more; at 130 bytes the response ends at 124 and 6 bytes stay for
        // the next one.
        if (!ok || m_buffer.size() - end < length)
            return;
        end += length;
    } else if (headText.toLower().contains(QStringLiteral("transfer-encoding: chunked"))) {
        // The search starts at the first body byte, so an empty body, which is the last chunk
        // alone, is found too.
        const qsizetype last = indexOfBytes(m_buffer, kLastChunk, end);
        if (last < 0)
            return;
        end = last + kLastChunk.size();
    }
    m_buffer.remove(0, end);
    const auto pending = std::exchange(m_pending, nullptr);
    pending->waiter->settle(done);
}

ProbeRun::ProbeRun(std::optional<ProbeProxy> proxy, Clock* clock, ProbeTransportLimits limits, Log log, QObject* parent)
    : QObject(parent)
    , m_proxy(std::move(proxy))
    , m_clock(clock)
    , m_limits(limits)
    , m_log(std::move(log))
{
}

ProbeRun::~ProbeRun()
{
    close();
}

// The order matters. The flag comes first, so that slots run from here cannot open anything new.
// closing() comes before the aborts, so that open waits end as "run closed" and not with a socket
// error. The lists are emptied before the loops, as ending a client or socket may run code that
// reaches them. A second call finds them empty.
void ProbeRun::close()
{
    m_closed = true;
    Q_EMIT closing();
    const auto clients = std::exchange(m_clients, {});
    for (const auto& client : clients) {
        if (client)
            client->closeForce();
    }
    const auto sockets = std::exchange(m_sockets, {});
    for (const auto& socket : sockets) {
        if (socket)
            socket->abort();
    }
}

// The run's proxy replaces any proxy in the options, while its clock only fills a gap.
ProbeHttpClient* ProbeRun::newHttpClient(ProbeHttpOptions options)
{
    if (m_proxy)
        options.proxy = m_proxy->directive();
    if (!options.clock)
        options.clock = m_clock;
    auto* client = new ProbeHttpClient(std::move(options), this);
    // A closed run still returns a client, already closed, so callers get no null pointer.
    if (m_closed)
        client->closeForce();
    else
        m_clients.append(client);
    return client;
}

QSslSocket* ProbeRun::newSocket()
{
    auto* socket = new QSslSocket(this);
    // Keeps an application-wide proxy out of the measurement. On the proxy route the CONNECT
    // request is written by hand, so Qt must not add a proxy of its own.
    socket->setProxy(QNetworkProxy::NoProxy);
    m_sockets.append(socket);
    return socket;
}

ProbeConnection* ProbeRun::adopt(QSslSocket* socket)
{
    return new ProbeConnection(socket, this);
}

QCoro::Task<ProbeConnection*> ProbeRun::connect(ProbeServer server)
{
    if (m_closed)
        throw ProbeError(QStringLiteral("run closed"));
    if (m_proxy)
        co_return co_await connectThroughProxy(std::move(server));
    co_return co_await connectDirect(std::move(server));
}

QCoro::Task<ProbeConnection*> ProbeRun::connectDirect(ProbeServer server)
{
    QPointer self(this);
    QPointer<QSslSocket> socket = newSocket();
    // The overall limit covers both steps. With the default 10 s, a TCP connect that took 7 s
    // leaves 3 s for the handshake.
    const qint64 overallEnd = m_clock->nowMs() + m_limits.directOverall.count();
    Clock* clock = m_clock;

    auto connecting = makeFirstOf(clock, std::min(m_limits.directConnect, m_limits.directOverall));
    // Signals are attached before the connect starts, so that an early one is not missed.
    connecting->on(socket.data(), &QSslSocket::connected, done);
    connecting->on(socket.data(), &QSslSocket::errorOccurred, failed);
    connecting->on(this, &ProbeRun::closing, runClosed);
    // The TLS start waits for encrypted() below, after the TCP connect.
    socket->connectToHostEncrypted(server.host, quint16(server.port));
    int outcome = co_await connecting->wait();
    if (outcome == done && self && socket) {
        auto encrypting = makeFirstOf(clock, Millis(std::max<qint64>(overallEnd - clock->nowMs(), 0)));
        encrypting->on(socket.data(), &QSslSocket::encrypted, done);
        encrypting->on(socket.data(), &QSslSocket::errorOccurred, failed);
        encrypting->on(socket.data(), &QSslSocket::disconnected, failed);
        encrypting->on(this, &ProbeRun::closing, runClosed);
        // The handshake may have ended before the second waiter was attached. encrypted() would
        // not come again, so the state is asked first.
        outcome = socket->isEncrypted() ? int(done) : co_await encrypting->wait();
    }
    if (!self || !socket)
        throw ProbeError(QStringLiteral("run closed"));
    if (outcome != done) {
        const QString error = outcome == timedOut ? QStringLiteral("connect timed out")
            : outcome == runClosed                ? QStringLiteral("run closed")
                                                  : socket->errorString();
        socket->abort();
        throw ProbeError(error);
    }
    co_return adopt(socket);
}

// Connects to the proxy, asks it for a tunnel, reads its answer and then starts TLS with the
// server inside that tunnel. Each step has its own limit, with no overall one.
QCoro::Task<ProbeConnection*> ProbeRun::connectThroughProxy(ProbeServer server)
{
    QPointer self(this);
    QPointer<QSslSocket> socket = newSocket();
    Clock* clock = m_clock;
    const ProbeProxy proxy = *m_proxy;
    const ProbeTransportLimits limits = m_limits;

    // The error text is an argument and so is read from the socket before abort() can change it.
    const auto fail = [&](const QString& error) -> ProbeError {
        if (socket)
            socket->abort();
        return ProbeError(error);
    };

    auto connecting = makeFirstOf(clock, limits.proxyConnect);
    connecting->on(socket.data(), &QSslSocket::connected, done);
    connecting->on(socket.data(), &QSslSocket::errorOccurred, failed);
    connecting->on(this, &ProbeRun::closing, runClosed);
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(proxy.port));
    int outcome = co_await connecting->wait();
    if (!self || !socket)
        throw ProbeError(QStringLiteral("run closed"));
    if (outcome != done)
        throw fail(outcome == timedOut ? QStringLiteral("proxy connect timed out")
                : outcome == runClosed ? QStringLiteral("run closed")
                                       : socket->errorString());

    // CONNECT needs the port even when it is 443, so authority() does not fit here.
    const QString target = server.host + u':' + QString::number(server.port);
    QString request = QStringLiteral("CONNECT ") + target + QStringLiteral(" HTTP/1.1\r\nHost: ") + target
        + QStringLiteral("\r\n");
    // User "u" with password "p" is sent as the Base64 of "u:p", which is "dTpw".
    if (!proxy.user.isEmpty())
        request += QStringLiteral("Proxy-Authorization: Basic ")
            + QString::fromLatin1((proxy.user + u':' + proxy.password).toUtf8().toBase64()) + QStringLiteral("\r\n");
    request += QStringLiteral("\r\n");

    // The reply is read a byte at a time so that nothing after its blank
    // line is taken from the TLS layer.
    auto reply = std::make_shared<QByteArray>();
    auto replying = makeFirstOf(clock, limits.connectReply);
    FirstOf* waiter = replying.get();
    QSslSocket* raw = socket.data();
    const auto readReply = [raw, reply, waiter] {
        char byte = 0;
        // Drains what is buffered, since readyRead() is not repeated for bytes left behind.
        // Settling on the blank line stops the loop before the next byte is taken.
        while (!waiter->isSettled() && raw->read(&byte, 1) == 1) {
            reply->append(byte);
            if (reply->endsWith(kHeadEnd))
                waiter->settle(done);
        }
    };
    const auto reading = QObject::connect(raw, &QSslSocket::readyRead, waiter, readReply);
    replying->on(raw, &QSslSocket::disconnected, peerClosed);
    replying->on(raw, &QSslSocket::errorOccurred, failed);
    replying->on(this, &ProbeRun::closing, runClosed);
    socket->write(request.toLatin1());
    // Picks up bytes that are already buffered and may bring no further readyRead().
    readReply();
    outcome = co_await replying->wait();
    QObject::disconnect(reading);
    if (!self || !socket)
        throw ProbeError(QStringLiteral("run closed"));
    // Qt reports the peer's close as an error before the disconnection.
    if (outcome == failed && socket->error() == QAbstractSocket::RemoteHostClosedError)
        outcome = peerClosed;
    if (outcome != done)
        throw fail(outcome == timedOut ? QStringLiteral("proxy reply timed out")
                : outcome == peerClosed ? QStringLiteral("proxy closed")
                : outcome == runClosed  ? QStringLiteral("run closed")
                                        : socket->errorString());
    const QString replyText = QString::fromLatin1(*reply);
    const QString statusLine = replyText.left(replyText.indexOf(QStringLiteral("\r\n")));
    // The proxy's own status line goes into the error, for example "proxy: HTTP/1.1 407 ...".
    if (!statusLine.contains(QStringLiteral(" 200")))
        throw fail(QStringLiteral("proxy: ") + statusLine);

    // startTls() aborts the socket itself before it throws, so fail() is not needed.
    co_await startTls(socket, server.host, limits.tlsStart);
    if (!self || !socket)
        throw ProbeError(QStringLiteral("run closed"));
    co_return adopt(socket);
}

QCoro::Task<> ProbeRun::startTls(QSslSocket* rawSocket, const QString& host, Millis limit)
{
    QPointer self(this);
    QPointer<QSslSocket> socket(rawSocket);
    auto encrypting = makeFirstOf(m_clock, limit);
    encrypting->on(rawSocket, &QSslSocket::encrypted, done);
    encrypting->on(rawSocket, &QSslSocket::errorOccurred, failed);
    encrypting->on(rawSocket, &QSslSocket::disconnected, peerClosed);
    encrypting->on(this, &ProbeRun::closing, runClosed);
    // The socket was connected to 127.0.0.1. Without this name the certificate would be checked
    // against that address and not against the server's host.
    rawSocket->setPeerVerifyName(host);
    rawSocket->startClientEncryption();
    const int outcome = co_await encrypting->wait();
    if (!self || !socket)
        throw ProbeError(QStringLiteral("run closed"));
    if (outcome != done) {
        const QString error = outcome == timedOut ? QStringLiteral("TLS start timed out")
            : outcome == runClosed                ? QStringLiteral("run closed")
                                                  : socket->errorString();
        socket->abort();
        throw ProbeError(error);
    }
}

} // namespace vorn
