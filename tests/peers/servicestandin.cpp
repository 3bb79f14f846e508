/*
 * Runs a local TLS server that plays many hosts at once. The transport redirects each outgoing
 * request to a loopback port picked by the host's mode. On the serving port, acceptTls() collects
 * bytes per connection, serve() parses and records a complete request, and answer() finds its
 * handler by host, method and path. The constructor creates the certificates before it listens,
 * and a failed step leaves its reason in m_problem and stops the setup.
 */
#include "peers/servicestandin.h"

#include "peers/pairingpeer.h"
#include "peers/releasepeer.h"

#include "service/serviceendpoints.h"
#include "service/signedbootstrap.h"

#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

namespace vorn::test {

namespace {

// The query is not part of the key, so one route answers a path whatever its query is. Matching is
// exact, including the case of the method.
QString routeKey(const QString& host, const QByteArray& method, const QString& path)
{
    return host + u' ' + QString::fromLatin1(method) + u' ' + path;
}

QByteArray reasonPhrase(int status)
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
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Returns an empty string on success and otherwise a message with the subcommand and the tool's
// error output. A missing tool or a run over 30 seconds also counts as failure.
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

} // namespace

// Returns the first match, ignoring case. An absent header gives nullopt, which differs from a
// header sent with an empty value.
std::optional<QByteArray> StandInRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

StandInReply StandInReply::json(int status, const nlohmann::ordered_json& body)
{
    return { status, { { "Content-Type", "application/json" } }, QByteArray::fromStdString(body.dump()), false };
}

StandInReply StandInReply::text(int status, QByteArray body, QByteArray contentType)
{
    return { status, { { "Content-Type", contentType } }, std::move(body), false };
}

StandInReply StandInReply::redirect(const QString& location, int status)
{
    return { status, { { "Location", location.toUtf8() } }, QByteArray(), false };
}

// The status of 0 never reaches the wire, because serve() returns on a held reply before it writes
// anything and leaves the connection open.
StandInReply StandInReply::silence()
{
    return { 0, {}, {}, true };
}

// Sends every request to the stand-in on 127.0.0.1 with the original host in
// the Host header and as the name the certificate must carry, and trusts only
// the stand-in's authority.
class ServiceStandIn::Transport final : public HttpTransport {
public:
    explicit Transport(ServiceStandIn* owner)
        : m_owner(owner)
    {
    }

    void route(QNetworkRequest& request) const override
    {
        QUrl url = request.url();
        const QString host = url.host();
        // Noted before any connection is made, so refused and silent hosts appear here too, while
        // m_requests holds only requests that arrived complete.
        m_owner->m_attempts.append(host);
        quint16 port = m_owner->tlsPort();
        // A host without an entry is served normally.
        switch (m_owner->m_modes.value(host, HostMode::serve)) {
        case HostMode::serve:
            break;
        case HostMode::refuse:
            port = m_owner->m_refusedPort;
            break;
        case HostMode::silent:
            // The TCP connection succeeds here but no handshake is answered, so the client waits
            // until its own timeout.
            port = m_owner->m_silent.serverPort();
            break;
        }
        // Uses the host saved before the URL is rewritten; serve() reads it back to choose the
        // route.
        request.setRawHeader("Host", host.toUtf8());
        request.setPeerVerifyName(host);
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port);
        request.setUrl(url);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({ m_owner->m_ca });
        request.setSslConfiguration(tls);
    }

private:
    ServiceStandIn* m_owner;
};

// These names go into the certificate. A test that uses another host must pass it as an extra
// host, or the client's name check fails.
QStringList ServiceStandIn::defaultHosts()
{
    QStringList hosts;
    for (const QString& base : ServiceEndpoints::builtInApiBases())
        hosts.append(QUrl(base).host());
    hosts += ServiceEndpoints::builtInDownloadHosts();
    hosts += ServiceEndpoints::builtInSubscriptionHosts();
    for (const QUrl& mirror : BootstrapSource::builtIn().mirrors)
        hosts.append(mirror.host());
    return withoutDuplicates(hosts);
}

ServiceStandIn::ServiceStandIn(const QStringList& extraHosts, QObject* parent)
    : QObject(parent)
    , m_transport(std::make_unique<Transport>(this))
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary directory");
        return;
    }
    makeCertificates(withoutDuplicates(defaultHosts() + extraHosts));
    if (!m_problem.isEmpty())
        return;

    QFile keyFile(m_dir.filePath(QStringLiteral("leaf.key")));
    keyFile.open(QIODevice::ReadOnly);
    // The algorithm must match the key made in makeCertificates(), which is an elliptic curve key
    // in PEM form.
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    const auto chain = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("leaf.crt")));
    if (key.isNull() || chain.isEmpty()) {
        m_problem = QStringLiteral("the stand-in's certificate could not be read");
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(key);
    tls.setLocalCertificate(chain.first());
    // The server asks for no client certificate; clients still verify the server's.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls.setSslConfiguration(tls);
    // A TLS connection is handed over once its handshake is done.
    connect(&m_tls, &QTcpServer::pendingConnectionAvailable, this, &ServiceStandIn::acceptTls);
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    if (!m_tls.listen(QHostAddress::LocalHost, 0) || !m_silent.listen(QHostAddress::LocalHost, 0)) {
        m_problem = QStringLiteral("the stand-in could not listen");
        return;
    }
    // A port that was just free and is closed again refuses connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_refusedPort = probe.serverPort();
    probe.close();
}

ServiceStandIn::~ServiceStandIn() = default;

const HttpTransport* ServiceStandIn::transport() const
{
    return m_transport.get();
}

QString ServiceStandIn::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

// Runs openssl three times in the temporary directory: a self-signed authority, then a leaf key
// with its signing request, then the leaf certificate signed by that authority. The order matters,
// since the last step reads files left by the first two.
void ServiceStandIn::makeCertificates(const QStringList& hosts)
{
    const QString dir = m_dir.path();
    QStringList names;
    for (const QString& host : hosts)
        names.append(QStringLiteral("DNS:") + host);
    QFile extensions(m_dir.filePath(QStringLiteral("leaf.ext")));
    extensions.open(QIODevice::WriteOnly);
    // Hosts a.example and b.example give "subjectAltName=DNS:a.example,DNS:b.example". Clients
    // check the requested host against this list, not against the subject's CN.
    extensions.write("subjectAltName=" + names.join(u',').toUtf8()
        + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
          "extendedKeyUsage=serverAuth\n");
    // Closed before openssl runs, so that the buffered text is on disk when the last step reads
    // it.
    extensions.close();

    // -nodes leaves the private keys unencrypted, so openssl asks for no passphrase and the
    // constructor can load the key without one.
    const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    const QList<QStringList> steps {
        QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
            + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=vorn test authority"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign") },
        QStringList { QStringLiteral("req") } + ec
            + QStringList { QStringLiteral("-keyout"), QStringLiteral("leaf.key"), QStringLiteral("-out"),
                QStringLiteral("leaf.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=vorn stand-in") },
        QStringList { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("leaf.csr"),
            QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
            QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("leaf.crt"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("leaf.ext") },
    };
    for (const QStringList& step : steps) {
        // Each run overwrites m_problem, so the loop must stop at the first failure or a later
        // success would hide it.
        m_problem = runOpenssl(dir, step);
        if (!m_problem.isEmpty())
            return;
    }
    const auto ca = QSslCertificate::fromPath(caFile());
    if (ca.isEmpty())
        m_problem = QStringLiteral("the test authority could not be read");
    else
        m_ca = ca.first();
}

// Registering the same host, method and path again replaces the earlier handler, so a test can
// change an answer midway.
void ServiceStandIn::on(const QString& host, const QByteArray& method, const QString& path, Handler handler)
{
    m_routes.insert(routeKey(host, method, path), std::move(handler));
}

void ServiceStandIn::on(const QString& host, const QByteArray& method, const QString& path, StandInReply reply)
{
    // The reply is captured by value, so each request to this route gets the same answer.
    on(host, method, path, [reply](const StandInRequest&) { return reply; });
}

// An empty path matches every path on the host. The result is in order of arrival.
QList<StandInRequest> ServiceStandIn::requestsTo(const QString& host, const QString& path) const
{
    QList<StandInRequest> result;
    for (const StandInRequest& request : m_requests) {
        if (request.host == host && (path.isEmpty() || request.path == path))
            result.append(request);
    }
    return result;
}

// The peer is created once and outlives reset(), which empties the route table, so install() runs
// on each call and not just at creation.
PairingPeer& ServiceStandIn::pairing()
{
    if (!m_pairing)
        m_pairing = std::make_unique<PairingPeer>(*this);
    m_pairing->install();
    return *m_pairing;
}

// Adds no routes by itself; they appear when the peer's publish and serve methods are called.
ReleasePeer& ServiceStandIn::releases()
{
    if (!m_releases)
        m_releases = std::make_unique<ReleasePeer>(*this);
    return *m_releases;
}

// Every host goes back to being served and every route answers 404 until scripted again. The ports
// and certificates stay, so an existing transport keeps working.
void ServiceStandIn::reset()
{
    m_modes.clear();
    m_routes.clear();
    clearRecords();
}

// Leaves modes and routes alone, so a test can count only the traffic of its next step.
void ServiceStandIn::clearRecords()
{
    m_requests.clear();
    m_attempts.clear();
}

void ServiceStandIn::acceptTls()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (m_tls.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_tls.nextPendingConnection());
        if (!socket)
            continue;
        // Moves the socket from the server to this object; it is deleted once it disconnects.
        socket->setParent(this);
        // Shared with the lambda below, so the partial request lives as long as the connection's
        // handler does.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            serve(socket, *buffer);
        });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        *buffer += socket->readAll();
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are handled at once.
        serve(socket, *buffer);
    }
}

// Called again whenever bytes arrive. Until the request is complete it returns with the buffer
// untouched, and the next call parses from the start.
void ServiceStandIn::serve(QSslSocket* socket, QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting on the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    StandInRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        socket->abort();
        return;
    }
    request.method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question >= 0 ? target.left(question) : target);
    request.query = question >= 0 ? QString::fromUtf8(target.mid(question + 1)) : QString();
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon and lines with an empty name.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({ name, value });
        // A value that is not a number becomes 0, so the request is taken to have no body.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        if (name.compare("host", Qt::CaseInsensitive) == 0) {
            // Parsing the value as a URL drops a port and lowers the case: "API.example:443"
            // becomes "api.example", the form in which QUrl also gives hosts to the routes.
            const QUrl hostUrl(QStringLiteral("https://") + QString::fromUtf8(value));
            request.host = hostUrl.host();
        }
    }
    // With headerEnd at 50 and a Content-Length of 10, 64 bytes are needed: 50 for the head, 4 for
    // the blank line and 10 for the body.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    // Removed before answering, so a later readyRead does not serve the same request twice.
    buffer.remove(0, headerEnd + 4 + contentLength);
    // Recorded before the handler runs, so the handler can count the current request, and unrouted
    // or held requests are listed as well.
    m_requests.append(request);

    const StandInReply reply = answer(request);
    if (reply.hold)
        return;
    // A streaming reply writes its own status line and headers and decides when to close; the
    // status and headers set on the reply are not used.
    if (reply.stream) {
        reply.stream(socket);
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // Closes only after the queued bytes are written, in line with the Connection: close header.
    // The client opens a new connection for its next request.
    socket->disconnectFromHost();
}

// An unscripted request gets an HTML 404, as from an ordinary web server, so the client meets a
// body that is not JSON.
StandInReply ServiceStandIn::answer(const StandInRequest& request)
{
    const auto route = m_routes.constFind(routeKey(request.host, request.method, request.path));
    if (route != m_routes.constEnd())
        return (*route)(request);
    return StandInReply::text(404, "<html><body><h1>404 Not Found</h1></body></html>");
}

} // namespace vorn::test
