/*
 * Runs a loopback HTTPS server with certificates from a throwaway authority, so that clients can
 * be measured over real TLS. Openssl writes the authority and its leaves into one temporary
 * folder. The server gathers decrypted bytes per socket until a request is whole, records it, asks
 * the handler of its path and writes the reply, at once, later or in parts. A client that verifies
 * certificates needs the authority first, which trustForProcess adds to the default TLS settings.
 */
#include "peers/probepeer.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

namespace vorn::test {

namespace {

// Empty means success, else the text says what failed. File names in the arguments are relative to
// dir. A run that cannot start or takes over 30 seconds counts as failed too.
QString runOpenssl(const QString& dir, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.value(0), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

// Shared by the authority and the leaves. With -nodes the key is written unencrypted, so openssl
// asks for no passphrase and the key can be read back without one.
const QStringList kEcKey { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };

// A status outside the list still gets a phrase, so the status line keeps its three parts.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 451:
        return "Unavailable For Legal Reasons";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

TestAuthority::TestAuthority()
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    // CA:TRUE and keyCertSign mark the certificate as one that may sign others; without them a
    // verifying client would refuse the leaves' chain.
    m_problem = runOpenssl(m_dir.path(),
        QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + kEcKey
            + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=vorn probe test authority"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign") });
    if (!m_problem.isEmpty())
        return;
    const auto ca = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("ca.crt")));
    if (ca.isEmpty())
        m_problem = QStringLiteral("the test authority could not be read");
    else
        m_ca = ca.first();
}

// Makes the key, the signing request and the certificate in turn, and gives nothing as soon as one
// step fails. The names must not be empty strings, as the first character of each is looked at.
std::optional<TestAuthority::Leaf> TestAuthority::leaf(const QStringList& names)
{
    if (!isReady())
        return std::nullopt;
    // The number keeps the files of one leaf from overwriting another's: leaf1.key, then
    // leaf2.key.
    const QString base = QStringLiteral("leaf%1").arg(++m_leaves);
    QStringList alt;
    for (const QString& name : names)
        alt.append((name.front().isDigit() ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + name);
    QFile extensions(m_dir.filePath(base + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return std::nullopt;
    extensions.write("subjectAltName=" + alt.join(u',').toUtf8()
        + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl reads the file below.
    extensions.close();
    const QString dir = m_dir.path();
    if (!runOpenssl(dir,
            QStringList { QStringLiteral("req") } + kEcKey
                + QStringList { QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                    base + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + names.value(0) })
             .isEmpty())
        return std::nullopt;
    // The alternative names come in here through -extfile, since the request made above does not
    // carry them.
    if (!runOpenssl(dir,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), base + QStringLiteral(".crt"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), base + QStringLiteral(".ext") })
             .isEmpty())
        return std::nullopt;
    QFile keyFile(m_dir.filePath(base + QStringLiteral(".key")));
    if (!keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The algorithm has to match kEcKey; a key of another kind would load as null and fail the
    // check below.
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    const auto certificates = QSslCertificate::fromPath(m_dir.filePath(base + QStringLiteral(".crt")));
    if (key.isNull() || certificates.isEmpty())
        return std::nullopt;
    return Leaf { certificates.first(), key };
}

void TestAuthority::trustForProcess() const
{
    // The default is copied, extended and set back. Sockets that already exist keep the
    // configuration they were made with, so this has to run before the client's connections are
    // created.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(m_ca);
    QSslConfiguration::setDefaultConfiguration(tls);
}

std::optional<QByteArray> ProbeRequest::header(const QByteArray& name) const
{
    // Header names are compared without regard to case, and the first of several equal names wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ProbeReply ProbeReply::text(int status, QByteArray body)
{
    ProbeReply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "text/plain" } };
    reply.body = std::move(body);
    return reply;
}

ProbeReply ProbeReply::redirect(const QString& location, int status)
{
    ProbeReply reply;
    reply.status = status;
    reply.headers = { { "Location", location.toUtf8() } };
    return reply;
}

ProbeTlsServer::ProbeTlsServer(TestAuthority& authority, const QStringList& names, QObject* parent)
    : QObject(parent)
{
    // Without a leaf the server neither listens nor has routes, and isReady stays false.
    const auto leaf = authority.leaf(names);
    if (!leaf)
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(leaf->certificate);
    tls.setPrivateKey(leaf->key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &ProbeTlsServer::accept);
    // Counted when TLS begins, so a client that then refuses the certificate adds to connections
    // but not to handshakes, which accept counts once encryption is up.
    connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++m_connections; });
    m_ready = m_server.listen(QHostAddress::LocalHost, 0);

    // Default routes; a later call of on with the same path replaces the handler.
    on(QStringLiteral("/generate_204"), ProbeReply::text(204, {}));
    on(QStringLiteral("/cdn-cgi/trace"), ProbeReply::text(200, "fl=1\nh=localhost\nip=127.0.0.1\nloc=NL\ntls=TLSv1.3\n"));
    on(QStringLiteral("/connecttest.txt"), ProbeReply::text(200, "Microsoft Connect Test"));
    on(QStringLiteral("/__down"), [](const ProbeRequest& request) {
        const qint64 bytes = QUrlQuery(request.query).queryItemValue(QStringLiteral("bytes")).toLongLong();
        // A missing or unreadable number gives 0 bytes, a negative one too, and 64 << 20 caps the
        // body at 67108864 bytes.
        return ProbeReply::text(200, QByteArray(std::clamp<qint64>(bytes, 0, 64 << 20), 'x'));
    });
}

QString ProbeTlsServer::origin(const QString& host) const
{
    return QStringLiteral("https://%1:%2").arg(host).arg(port());
}

int ProbeTlsServer::requestsTo(const QString& path) const
{
    int count = 0;
    for (const ProbeRequest& request : m_requests)
        count += request.path == path ? 1 : 0;
    return count;
}

void ProbeTlsServer::accept()
{
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        ++m_handshakes;
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no further signal is due for
        // them; with none waiting this returns at once.
        serve(socket);
    }
}

void ProbeTlsServer::serve(QSslSocket* socket)
{
    // A copy: answering may drop the connection, and its buffer with it.
    QPointer<QSslSocket> alive(socket);
    // The stored bytes are taken out, and the guard below puts back whatever is unread on every
    // way out, unless the connection has ended meanwhile, so no entry is left for a dead socket.
    QByteArray buffer = m_buffers.take(socket) + socket->readAll();
    const auto keep = qScopeGuard([this, alive, &buffer] {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            m_buffers.insert(alive, buffer);
    });
    // One read can hold several requests, so the loop goes on until the buffer has no complete one
    // left.
    while (alive) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        ProbeRequest request;
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype question = target.indexOf('?');
        // "/__down?bytes=5" splits into the path "/__down" and the query "bytes=5"; routes are
        // looked up by the path alone.
        request.path = QString::fromUtf8(question >= 0 ? target.left(question) : target);
        request.query = question >= 0 ? QString::fromUtf8(target.mid(question + 1)) : QString();
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
            if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // With headEnd at 40 and a length of 10 the request needs 54 bytes. Until then nothing is
        // recorded or removed, and the head is parsed afresh when more arrives.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        const auto route = m_routes.constFind(request.path);
        ProbeReply reply = route != m_routes.constEnd() ? (*route)(request) : ProbeReply::text(404, "not found");
        // The server's delay comes on top of the reply's own: 20 and 50 make 70 ms.
        reply.delayMs += m_delayMs;
        // A held request is already recorded, so a test can count it while the client waits on an
        // open connection.
        if (reply.hold)
            continue;
        if (reply.delayMs > 0) {
            // The client may leave during the wait, and the pointer is then null and the answer
            // dropped.
            QPointer<QSslSocket> later(socket);
            QTimer::singleShot(reply.delayMs, this, [this, later, reply] {
                if (later)
                    answer(later, reply);
            });
        } else {
            answer(socket, reply);
        }
    }
}

void ProbeTlsServer::answer(QSslSocket* socket, const ProbeReply& reply)
{
    if (reply.reset) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    QList<std::pair<int, QByteArray>> parts = reply.parts;
    // A plain body is treated as a single part without a pause; when parts are given, the body is
    // ignored.
    if (parts.isEmpty())
        parts.append({ 0, reply.body });
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        qint64 length = 0;
        for (const auto& part : parts)
            length += part.second.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    if (reply.close)
        head += "Connection: close\r\n";
    // The head goes out at once, even when the first part has a pause; a delay before the head is
    // what delayMs gives.
    socket->write(head + "\r\n");
    // Each part after its pause, in order; the pauses add up.
    QPointer<QSslSocket> target(socket);
    int at = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Pauses of 0, 100 and 50 ms send the parts at 0, 100 and 150 ms from now.
        at += parts.at(i).first;
        QByteArray bytes = parts.at(i).second;
        // The chunk size is hexadecimal, so 26 bytes are headed "1a". An empty part gets no chunk,
        // because a size of zero would end the body early.
        if (reply.chunked && !bytes.isEmpty())
            bytes = QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
        const bool last = i == parts.size() - 1;
        if (last && reply.chunked)
            bytes += "0\r\n\r\n";
        const bool close = last && reply.close;
        const auto send = [target, bytes, close] {
            if (!target)
                return;
            target->write(bytes);
            // The disconnect waits for the bytes just written to go out, unlike the abort used for
            // a reset.
            if (close)
                target->disconnectFromHost();
        };
        if (at == 0)
            send();
        else
            QTimer::singleShot(at, this, send);
    }
}

} // namespace vorn::test
