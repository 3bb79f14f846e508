/*
 * Serves local SOCKS5 or HTTP proxy clients and connects them onwards by the inbound's rules. Each
 * accepted socket gets its own coroutine, serveSocks or serveHttp, which settles any login, reads
 * the target and awaits connectFor; that asks decide() for the route, logs it and dials. On
 * success both sockets go to Relay, on failure the client gets an answer in its own protocol. A
 * coroutine can outlive the ProxyInbound, so after each co_await it tests its QPointer before it
 * touches a member.
 */
#include "standins/core/proxyinbound.h"

#include "standins/core/dialer.h"

#include <QHostAddress>
#include <QPointer>
#include <QUrl>
#include <QtEndian>

namespace vorn::standin {

namespace {

constexpr qint64 kHeadLimit = 64 * 1024;
constexpr qint64 kDiscardLimit = 1024 * 1024;

// extraHeaders must bring a CRLF after each header. The zero Content-Length tells a client on a
// kept connection that the answer ends with its head.
QByteArray httpAnswer(const QByteArray& status, const QByteArray& extraHeaders = {}, bool keepAlive = false)
{
    return "HTTP/1.1 " + status + "\r\n" + extraHeaders
        + "Content-Length: 0\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
}

// Uses the ten-byte IPv4 form of the reply with address and port left zero; just the second byte,
// the result code, varies.
QByteArray socksReply(char code)
{
    QByteArray reply = QByteArray::fromHex("05000001000000000000");
    reply[1] = code;
    return reply;
}

char socksFailureCode(DialResult::Failure failure)
{
    switch (failure) {
    case DialResult::Failure::Blocked:
        return 0x02; // not allowed by the rules
    case DialResult::Failure::Refused:
        return 0x05;
    case DialResult::Failure::Unreachable:
        return 0x04;
    default:
        return 0x01;
    }
}

// Headers keep their order and repeats. header() gives the first match, and empty text when there
// is none, so has() is needed to tell a missing header from an empty one.
struct HttpHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    bool has(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

// Accepts LF as well as CRLF line ends. The request line must split into exactly three parts at
// single spaces, so a doubled space gives four parts and fails. Each header is cut at its first
// colon: "Host: a:80" gives Host and a:80.
std::optional<HttpHead> parseHead(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QList<QByteArray> request = lines.value(0).split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1."))
        return std::nullopt;
    HttpHead head { request[0], request[1], request[2], {} };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        head.headers.append({ lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
    }
    return head;
}

} // namespace

// config, counters and log are borrowed and must outlive this object. counters is also handed to
// each relay started here.
ProxyInbound::ProxyInbound(
    InboundEntry entry, const CoreConfig* config, TrafficCounters* counters, const CoreLog* log, QObject* parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_config(config)
    , m_counters(counters)
    , m_log(log)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so the queue is emptied
        // each time.
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            if (m_entry.kind == InboundEntry::Kind::Socks)
                serveSocks(client);
            else
                serveHttp(client);
        }
    });
}

QString ProxyInbound::name() const
{
    return (m_entry.kind == InboundEntry::Kind::Socks ? QStringLiteral("socks ") : QStringLiteral("http "))
        + m_entry.address.text();
}

// localhost means the IPv4 loopback address; any other host must be a literal address, as no name
// is looked up. error is written on failure and must not be null.
bool ProxyInbound::listen(QString* error)
{
    QHostAddress address;
    if (m_entry.address.host == QLatin1String("localhost"))
        address = QHostAddress::LocalHost;
    else if (!address.setAddress(m_entry.address.host)) {
        *error = "cannot listen on " + m_entry.address.text() + ": not an address";
        return false;
    }
    if (!m_server.listen(address, m_entry.address.port)) {
        *error = "cannot listen on " + m_entry.address.text() + ": " + m_server.errorString();
        return false;
    }
    return true;
}

// The result has three meanings: no value refuses the target, an empty list connects directly, and
// a filled list names the proxies to cross in order. GroupResolver yields no empty list, so a
// group cannot be mistaken for a direct connection.
std::optional<std::vector<Hop>> ProxyInbound::decide(const HostPort& target) const
{
    const RuleEntry* rule = m_entry.route(Destination::from(target.host, target.port));
    // A destination no rule covers is not carried at all.
    if (!rule || rule->action == RuleEntry::Action::Block)
        return std::nullopt;
    if (rule->action == RuleEntry::Action::Direct)
        return std::vector<Hop> {};
    return m_config->groups.at(rule->group);
}

QString ProxyInbound::describe(const HostPort& target, const std::optional<std::vector<Hop>>& route) const
{
    QString via;
    if (!route)
        via = QStringLiteral("blocked");
    else if (route->empty())
        via = QStringLiteral("direct");
    else {
        QStringList hops;
        for (const Hop& hop : *route)
            hops.append(hop.address.text());
        via = "via " + hops.join(QStringLiteral(" -> "));
    }
    return name() + ": " + target.text() + ' ' + via;
}

// Takes target by value because the coroutine still needs it after suspending. The decision and
// its log line come before the first co_await, while this object still exists; the warning
// afterwards needs self. A refused target returns Blocked without dialing, so callers can answer
// it differently from a network failure.
QCoro::Task<DialResult> ProxyInbound::connectFor(HostPort target)
{
    QPointer<ProxyInbound> self(this);
    const auto route = decide(target);
    m_log->info(describe(target, route));
    if (!route) {
        DialResult blocked;
        blocked.failure = DialResult::Failure::Blocked;
        co_return blocked;
    }
    DialResult upstream = co_await dial(*route, target);
    if (self && !upstream.ok())
        m_log->warn(name() + ": " + upstream.error);
    co_return upstream;
}

// Follows the SOCKS5 order: greeting, method choice, optional login, request, reply, relay. A
// failed read or a wrong SOCKS version ends it without an answer. Where an answer must still be
// written out, release() passes the socket on so that leaving the coroutine does not take it away.
Detached ProxyInbound::serveSocks(QTcpSocket* rawClient)
{
    // The connection lives with this coroutine, not with the server.
    rawClient->setParent(nullptr);
    LaterPtr<QTcpSocket> client(rawClient);
    QPointer<ProxyInbound> self(this);
    const bool login = m_entry.needsLogin();

    const auto greeting = co_await readExactly(client.get(), 2, kRequestLimit);
    if (!self || !greeting || (*greeting)[0] != 0x05)
        co_return;
    // Lengths go through unsigned char because char may be signed: a count byte of 200 would
    // otherwise become -56.
    const auto methods = co_await readExactly(client.get(), static_cast<unsigned char>((*greeting)[1]), kRequestLimit);
    if (!self || !methods)
        co_return;
    // One method is acceptable, depending on the configured login. With a login set, a client that
    // also offers "no login" must still log in; without one, a client that offers passwords alone
    // is turned away.
    const char wanted = login ? 0x02 : 0x00;
    if (!methods->contains(wanted)) {
        client->write(QByteArray::fromHex("05ff"));
        closeAfterWriting(client.release());
        co_return;
    }
    client->write(QByteArray(1, 0x05) + wanted);
    if (login) {
        const auto version = co_await readExactly(client.get(), 2, kRequestLimit);
        if (!self || !version)
            co_return;
        // No co_await inside conditional expressions: g++ 12 mishandles them.
        const auto user = co_await readExactly(client.get(), static_cast<unsigned char>((*version)[1]), kRequestLimit);
        if (!self || !user)
            co_return;
        const auto passwordLength = co_await readExactly(client.get(), 1, kRequestLimit);
        if (!self || !passwordLength)
            co_return;
        const auto password
            = co_await readExactly(client.get(), static_cast<unsigned char>((*passwordLength)[0]), kRequestLimit);
        if (!self || !password)
            co_return;
        // Both comparisons run before either result is used, so a wrong user name does not skip
        // the password check. A bad version byte gets the same refusal.
        const bool userOk = constantTimeEquals(*user, m_entry.user.toUtf8());
        const bool passwordOk = constantTimeEquals(*password, m_entry.password.toUtf8());
        if ((*version)[0] != 0x01 || !userOk || !passwordOk) {
            m_log->warn(name() + ": wrong login");
            client->write(QByteArray::fromHex("0101"));
            closeAfterWriting(client.release());
            co_return;
        }
        client->write(QByteArray::fromHex("0100"));
    }

    const auto request = co_await readExactly(client.get(), 4, kRequestLimit);
    if (!self || !request || (*request)[0] != 0x05)
        co_return;
    HostPort target;
    const char type = (*request)[3];
    if (type == 0x01 || type == 0x04) {
        const auto raw = co_await readExactly(client.get(), type == 0x01 ? 4 : 16, kRequestLimit);
        if (!self || !raw)
            co_return;
        // The quint32 constructor expects host byte order, hence the swap: bytes 127, 0, 0, 1
        // become 127.0.0.1. The IPv6 constructor takes its sixteen bytes as they come.
        target.host = type == 0x01 ? QHostAddress(qFromBigEndian<quint32>(raw->constData())).toString()
                                   : QHostAddress(reinterpret_cast<const quint8*>(raw->constData())).toString();
    } else if (type == 0x03) {
        const auto length = co_await readExactly(client.get(), 1, kRequestLimit);
        if (!self || !length)
            co_return;
        const auto name = co_await readExactly(client.get(), static_cast<unsigned char>((*length)[0]), kRequestLimit);
        if (!self || !name)
            co_return;
        target.host = QString::fromUtf8(*name);
    } else {
        client->write(socksReply(0x08));
        closeAfterWriting(client.release());
        co_return;
    }
    const auto port = co_await readExactly(client.get(), 2, kRequestLimit);
    if (!self || !port)
        co_return;
    // The port arrives high byte first: bytes 1 and 187 give 443. It is read before the command is
    // judged, so a refused command is answered after the whole request has been taken in.
    target.port = qFromBigEndian<quint16>(port->constData());
    // Only CONNECT: UDP and BIND are not carried.
    if ((*request)[1] != 0x01) {
        client->write(socksReply(0x07));
        closeAfterWriting(client.release());
        co_return;
    }

    DialResult upstream = co_await connectFor(target);
    if (!self)
        co_return;
    if (!upstream.ok()) {
        client->write(socksReply(socksFailureCode(upstream.failure)));
        closeAfterWriting(client.release());
        co_return;
    }
    client->write(socksReply(0x00));
    Relay::start(client.release(), upstream.socket.release(), m_counters);
}

// Owns the socket as serveSocks does, but loops: a request without a valid login gets 407, and the
// next one is read from the same connection if the body can be skipped. CONNECT opens a tunnel;
// any other method needs an absolute http URL and has its head rewritten.
Detached ProxyInbound::serveHttp(QTcpSocket* rawClient)
{
    rawClient->setParent(nullptr);
    LaterPtr<QTcpSocket> client(rawClient);
    QPointer<ProxyInbound> self(this);
    // User u and password p give u:p, which is dTpw in Base64.
    const QByteArray expected = "Basic " + (m_entry.user + u':' + m_entry.password).toUtf8().toBase64();

    // Several requests may come on one connection while the login is being
    // settled; the one that is carried ends it.
    for (;;) {
        const auto text = co_await readUntil(client.get(), "\r\n\r\n", kHeadLimit, kRequestLimit);
        if (!self || !text)
            co_return;
        const auto head = parseHead(*text);
        if (!head) {
            client->write(httpAnswer("400 Bad Request"));
            closeAfterWriting(client.release());
            co_return;
        }
        if (m_entry.needsLogin() && !constantTimeEquals(head->header("Proxy-Authorization"), expected)) {
            if (head->has("Proxy-Authorization"))
                m_log->warn(name() + ": wrong login");
            // The body of a refused request is read and dropped, so the
            // next request starts where it should.
            bool ok = false;
            const qint64 length = head->has("Content-Length") ? head->header("Content-Length").toLongLong(&ok) : 0;
            // The end of the body must be known to find the next request. Without Content-Length
            // the length counts as 0; a value that is no number leaves ok false. A body of 1048576
            // bytes is still skipped, while one of 1048577, or any Transfer-Encoding, closes the
            // connection.
            const bool canContinue = !head->has("Transfer-Encoding") && (!head->has("Content-Length") || ok)
                && length >= 0 && length <= kDiscardLimit;
            client->write(httpAnswer(
                "407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"vorn\"\r\n", canContinue));
            if (!canContinue) {
                closeAfterWriting(client.release());
                co_return;
            }
            if (length > 0) {
                const auto body = co_await readExactly(client.get(), length, kRequestLimit);
                if (!self)
                    co_return;
                if (!body) {
                    closeAfterWriting(client.release());
                    co_return;
                }
            }
            continue;
        }

        HostPort target;
        QByteArray forward;
        if (head->method == "CONNECT") {
            const auto parsed = parseHostPort(QString::fromUtf8(head->target));
            if (!parsed) {
                client->write(httpAnswer("400 Bad Request"));
                closeAfterWriting(client.release());
                co_return;
            }
            target = *parsed;
        } else {
            // A bare path has no scheme and an https URL has the wrong one, so both get 400.
            const QUrl url(QString::fromUtf8(head->target), QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
                client->write(httpAnswer("400 Bad Request"));
                closeAfterWriting(client.release());
                co_return;
            }
            target = HostPort { url.host(), static_cast<quint16>(url.port(80)) };
            // The request goes on in origin form, without what was meant for
            // this proxy, and closes after one answer.
            const QByteArray path
                = url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : url.path(QUrl::FullyEncoded).toUtf8();
            const QByteArray query = url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toUtf8() : QByteArray();
            forward = head->method + ' ' + path + query + ' ' + head->version + "\r\n";
            if (!head->has("Host"))
                forward += "Host: " + url.authority(QUrl::FullyEncoded).toUtf8() + "\r\n";
            // Once the relay runs, this loop reads no further requests, and a second one for
            // another host would reach the first server without a rule check. So the client's own
            // connection headers are dropped and Connection: close is set instead.
            for (const auto& [key, value] : head->headers) {
                const QByteArray lower = key.toLower();
                if (lower == "proxy-authorization" || lower == "proxy-connection" || lower == "connection"
                    || lower == "keep-alive")
                    continue;
                forward += key + ": " + value + "\r\n";
            }
            forward += "Connection: close\r\n\r\n";
        }

        DialResult upstream = co_await connectFor(target);
        if (!self)
            co_return;
        if (!upstream.ok()) {
            client->write(
                httpAnswer(upstream.failure == DialResult::Failure::Blocked ? "403 Forbidden" : "502 Bad Gateway"));
            closeAfterWriting(client.release());
            co_return;
        }
        // forward is filled for every method but CONNECT, so an empty one marks a tunnel. The 200
        // carries no Content-Length, because what follows its blank line is tunnel data.
        if (forward.isEmpty()) {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        } else {
            upstream.socket->write(forward);
            // The rewritten head is sent before the relay starts, so its bytes are counted here.
            m_counters->upload += quint64(forward.size());
        }
        Relay::start(client.release(), upstream.socket.release(), m_counters);
        co_return;
    }
}

} // namespace vorn::standin
