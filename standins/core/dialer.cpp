/*
 * Opens an outgoing connection to a target, directly or through a chain of SOCKS5 and HTTP
 * proxies. dial makes one TCP connection, to the first hop or to the target itself, and then has
 * each hop connect onward to the next address over that same socket. The handshakes return an
 * empty string for success and the reason otherwise. Only a failure of the first connection is
 * sorted into refused, unreachable or other; whatever goes wrong at a hop is reported as Other.
 */
#include "standins/core/dialer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <qcorosignal.h>

namespace vorn::standin {

namespace {

constexpr qint64 kReplyHeadLimit = 16 * 1024;
constexpr qint64 kSocketBuffer = 256 * 1024;

DialResult failed(DialResult::Failure failure, const QString& error)
{
    DialResult result;
    result.failure = failure;
    result.error = error;
    return result;
}

DialResult::Failure failureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return DialResult::Failure::Refused;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return DialResult::Failure::Unreachable;
    default:
        return DialResult::Failure::Other;
    }
}

// QCoro's waitForConnected waits out its whole limit when the connection is
// refused; a refused dial must fail at once, as a real core's does.
QCoro::Task<bool> connectWithin(QAbstractSocket* socket, const HostPort& address, Millis limit)
{
    // The waker is connected before the dial starts, so it hears a result that arrives at once; it
    // fires on success, on an error or at the limit, whichever comes first.
    LaterPtr<Waker> waker(new Waker);
    QObject::connect(socket, &QAbstractSocket::connected, waker.get(), &Waker::fire);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, waker.get(), &Waker::fire);
    waker->fireAfter(limit);
    socket->connectToHost(address.host, address.port);
    // If connectToHost has already succeeded or failed, the signal is past and waiting for it
    // would miss it. UnknownSocketError is what a socket reports while it has had no error.
    if (socket->state() != QAbstractSocket::ConnectedState && socket->error() == QAbstractSocket::UnknownSocketError)
        co_await qCoro(waker.get(), &Waker::fired);
    co_return socket->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<bool> startTls(QSslSocket* socket, const Hop& hop)
{
    // The certificate is matched against this name, not against the address that was dialled.
    socket->setPeerVerifyName(hop.sniHostname);
    socket->setPeerVerifyMode(hop.verify ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
    LaterPtr<Waker> waker(new Waker);
    QObject::connect(socket, &QSslSocket::encrypted, waker.get(), &Waker::fire);
    // A peer that hangs up in the middle of the handshake ends the wait here instead of using up
    // the limit.
    QObject::connect(socket, &QAbstractSocket::disconnected, waker.get(), &Waker::fire);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, waker.get(), &Waker::fire);
    waker->fireAfter(kDialStepLimit);
    socket->startClientEncryption();
    if (!socket->isEncrypted())
        co_await qCoro(waker.get(), &Waker::fired);
    co_return socket->isEncrypted();
}

QCoro::Task<QString> socksHandshake(QSslSocket* socket, const Hop& hop, const HostPort& next)
{
    const bool login = !hop.user.isEmpty();
    // With a user name the greeting offers both no authentication and a login, and the proxy picks
    // one; without it only no authentication is offered.
    socket->write(login ? QByteArray::fromHex("05020002") : QByteArray::fromHex("050100"));
    // The handshake reads exact lengths, because bytes beyond a reply belong to the next hop's
    // handshake or to the stream.
    const auto choice = co_await readExactly(socket, 2, kDialStepLimit);
    if (!choice || (*choice)[0] != 0x05)
        co_return QStringLiteral("no SOCKS5 answer");
    if ((*choice)[1] == 0x02 && login) {
        // Each field is preceded by a single length byte, so it is cut to 255 bytes, counted after
        // the UTF-8 encoding.
        const QByteArray user = hop.user.toUtf8().left(255);
        const QByteArray password = hop.password.toUtf8().left(255);
        socket->write(QByteArray(1, 0x01) + char(user.size()) + user + char(password.size()) + password);
        const auto status = co_await readExactly(socket, 2, kDialStepLimit);
        if (!status || (*status)[1] != 0x00)
            co_return QStringLiteral("SOCKS5 login refused");
    } else if ((*choice)[1] != 0x00) {
        // Also reached when the proxy accepts none of the offered methods.
        co_return QStringLiteral("SOCKS5 proxy wants a login");
    }
    socket->write(QByteArray::fromHex("050100") + socksAddress(next));
    const auto head = co_await readExactly(socket, 4, kDialStepLimit);
    if (!head || (*head)[0] != 0x05)
        co_return QStringLiteral("no SOCKS5 reply");
    // The second byte is the proxy's result code, 0 for success; the cast keeps codes above 127
    // from showing as negative.
    if ((*head)[1] != 0x00)
        co_return "SOCKS5 reply " + QString::number(static_cast<unsigned char>((*head)[1]));
    qint64 rest = 0;
    // The reply ends with an address whose length depends on its type, plus two bytes of port. Its
    // content is not used but must be read off, or it would be taken for stream data. The rest is
    // 6 bytes for IPv4, 18 for IPv6, and 13 for a name of 11 bytes.
    switch ((*head)[3]) {
    case 0x01:
        rest = 4 + 2;
        break;
    case 0x04:
        rest = 16 + 2;
        break;
    case 0x03: {
        const auto length = co_await readExactly(socket, 1, kDialStepLimit);
        if (!length)
            co_return QStringLiteral("short SOCKS5 reply");
        rest = static_cast<unsigned char>((*length)[0]) + 2;
        break;
    }
    default:
        co_return QStringLiteral("bad SOCKS5 reply");
    }
    if (!co_await readExactly(socket, rest, kDialStepLimit))
        co_return QStringLiteral("short SOCKS5 reply");
    co_return QString();
}

QCoro::Task<QString> httpHandshake(QSslSocket* socket, const Hop& hop, const HostPort& next)
{
    const QByteArray authority = next.text().toUtf8();
    QByteArray request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    // The login goes out with the first request; a 407 answer is not followed by a second attempt
    // but counts as a failure.
    if (!hop.user.isEmpty())
        request += "Proxy-Authorization: Basic " + (hop.user + u':' + hop.password).toUtf8().toBase64() + "\r\n";
    request += "\r\n";
    socket->write(request);
    const auto head = co_await readUntil(socket, "\r\n\r\n", kReplyHeadLimit, kDialStepLimit);
    if (!head)
        co_return QStringLiteral("no HTTP proxy answer");
    const QList<QByteArray> status = head->left(head->indexOf("\r\n")).split(' ');
    // Any 2xx status means the tunnel is open. "HTTP/1.1 407 Denied" yields "HTTP proxy answered
    // 407", and a line without a status yields "nothing".
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || !status[1].startsWith('2'))
        co_return "HTTP proxy answered " + QString::fromLatin1(status.value(1, "nothing"));
    co_return QString();
}

} // namespace

QByteArray socksAddress(const HostPort& target)
{
    QByteArray out;
    QHostAddress address;
    // Literal addresses are sent as raw bytes. Anything else fails to parse, which leaves the
    // address without a protocol, and goes out as a name for the proxy to resolve.
    if (address.setAddress(target.host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        out += char(0x01);
        char raw[4];
        qToBigEndian<quint32>(address.toIPv4Address(), raw);
        out += QByteArray(raw, 4);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        out += char(0x04);
        const Q_IPV6ADDR raw = address.toIPv6Address();
        out += QByteArray(reinterpret_cast<const char*>(raw.c), 16);
    } else {
        const QByteArray name = target.host.toUtf8().left(255);
        // One length byte precedes the name, hence the cut to 255. "example.org" with port 443
        // takes 15 bytes: type, length 11, the name, then 01 BB for the port.
        out += char(0x03) + QByteArray(1, char(name.size())) + name;
    }
    char port[2];
    qToBigEndian<quint16>(target.port, port);
    return out + QByteArray(port, 2);
}

// Both parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once the caller moves on during a wait.
QCoro::Task<DialResult> dial(std::vector<Hop> hops, HostPort target)
{
    LaterPtr<QSslSocket> socket(new QSslSocket);
    // A bounded buffer stops the socket from reading ahead without limit when the other side of
    // the relay is slow.
    socket->setReadBufferSize(kSocketBuffer);
    const HostPort first = hops.empty() ? target : hops.front().address;
    if (!co_await connectWithin(socket.get(), first, kDialStepLimit)) {
        // A dial that ran into the limit has no socket error yet, so it is classed as unreachable
        // here instead of falling to Other in failureOf.
        const auto failure = socket->error() == QAbstractSocket::UnknownSocketError ? DialResult::Failure::Unreachable
                                                                                    : failureOf(socket->error());
        co_return failed(failure, "cannot reach " + first.text() + ": " + socket->errorString());
    }
    for (std::size_t i = 0; i < hops.size(); ++i) {
        const Hop& hop = hops[i];
        // With hops A and B, A is asked for B's address and B for the target.
        const HostPort next = i + 1 < hops.size() ? hops[i + 1].address : target;
        // No co_await inside conditional expressions: g++ 12 mishandles them.
        if (hop.tls) {
            const bool encrypted = co_await startTls(socket.get(), hop);
            if (!encrypted)
                co_return failed(
                    DialResult::Failure::Other, "TLS with " + hop.address.text() + " failed: " + socket->errorString());
        }
        QString error;
        if (hop.kind == Hop::Kind::Socks)
            error = co_await socksHandshake(socket.get(), hop, next);
        else
            error = co_await httpHandshake(socket.get(), hop, next);
        if (!error.isEmpty())
            co_return failed(DialResult::Failure::Other, "proxy " + hop.address.text() + ": " + error);
    }
    DialResult result;
    // Handing over the socket is what makes ok() true; the failure returns above leave it null.
    result.socket = std::move(socket);
    co_return result;
}

} // namespace vorn::standin
