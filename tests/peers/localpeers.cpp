/*
 * Supplies the servers that tests connect to on loopback, and the ports and certificate they need.
 * The proxies are external programs run as child processes: they take a port from freeTcpPort()
 * and count as started once that port accepts a connection. TlsForwarder and HttpTarget live in
 * this process on ports the system picks, so they answer only while the event loop runs. The files
 * makeSelfSignedCertificate() writes are what TlsForwarder::start() reads. A program that is not
 * installed shows as a failed start or an empty result.
 */
#include "peers/localpeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::test {

namespace {

// Asks the process to end and kills it if it has not done so within 3 s. A null pointer is
// accepted, so a peer that was never started can be destroyed.
void stopProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

} // namespace

quint16 freeTcpPort()
{
    // Ports come from below the kernel's range for outgoing connections, so no
    // client socket takes one meanwhile, and each is held by a lock file for
    // the rest of the process, so no test running beside this one takes it
    // first (the lock goes with the process, however it ends).
    constexpr int kFirst = 20000;
    // The candidates are 20000 to 31999; the usual Linux range for outgoing connections begins at
    // 32768.
    constexpr int kSpan = 12000;
    // The result of mkdir is not needed: the folder often exists already, and if it cannot be made
    // the open below fails and takes the fallback.
    static const QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vorn-test-ports"));
    ::mkdir(folder.constData(), 01777);
    // A random start keeps test processes running side by side from walking the same ports. The
    // counter lives on between calls and wraps: 11999 gives port 31999, 12000 gives 20000 again.
    static int next = int(QRandomGenerator::global()->bounded(kSpan));
    for (int tries = 0; tries < kSpan; ++tries) {
        const int port = kFirst + (next++ % kSpan);
        const QByteArray path = folder + '/' + QByteArray::number(port);
        // O_CLOEXEC keeps the descriptor out of the programs started later; one that inherited it
        // would hold the lock after this process had ended.
        const int fd = ::open(path.constData(), O_CREAT | O_RDONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            // No lock folder to share: any free port, as the kernel picks it.
            QTcpServer probe;
            return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
        }
        QTcpServer probe;
        // The lock belongs to this one open of the file, so a port handed out earlier in this
        // process is refused as well. The listen then rules out ports used by programs that know
        // nothing of the locks.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !probe.listen(QHostAddress::LocalHost, quint16(port))) {
            ::close(fd);
            continue;
        }
        return quint16(port); // the descriptor stays open: the port stays ours
    }
    // Zero means that no port in the whole span could be had.
    return 0;
}

LocalEndpoint freeLocalEndpoint()
{
    const LocalEndpoint random = LocalEndpoint::random();
    // Only the login of the random endpoint is kept; its port gives way to one held by a lock.
    return LocalEndpoint(freeTcpPort(), random.user(), random.password());
}

bool waitForTcpPort(quint16 port, int limitMs, const QProcess* process)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        // A program that has already exited will not open its port, so the rest of the limit is
        // not waited out.
        if (process && process->state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The limit is checked between tries only, so the wait can run over it by one try of up to
        // 300 ms and the pause.
        if (socket.waitForConnected(300)) {
            socket.abort();
            return true;
        }
        // The pause runs the event loop, which also lets QProcess notice that the program has
        // ended.
        QTest::qWait(50);
    }
    return false;
}

MicrosocksPeer::~MicrosocksPeer()
{
    stopProcess(m_process);
}

bool MicrosocksPeer::start(const QString& user, const QString& password)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("microsocks"));
    if (program.isEmpty())
        return false;
    m_port = freeTcpPort();
    QStringList arguments { QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
        QString::number(m_port) };
    // An empty user starts the server without a login, and the password is then ignored.
    if (!user.isEmpty())
        arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    m_process = std::make_unique<QProcess>();
    // It reports every client it connects on standard error; kept for connections().
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(program, arguments);
    // waitForStarted() says only that the program was launched; the port opens some time later.
    return m_process->waitForStarted(5000) && waitForTcpPort(m_port, 10000, m_process.get());
}

int MicrosocksPeer::connections()
{
    // Reading takes the text out of the process, so it is gathered in m_log and the count covers
    // the whole run, including a message split between two reads.
    if (m_process)
        m_log += m_process->readAllStandardError();
    return int(m_log.count("connected to"));
}

TinyproxyPeer::~TinyproxyPeer()
{
    stopProcess(m_process);
}

bool TinyproxyPeer::start(const QString& user, const QString& password)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    if (program.isEmpty() || !m_dir.isValid())
        return false;
    m_port = freeTcpPort();
    QByteArray config = "Port " + QByteArray::number(m_port)
        + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nLogLevel Error\nAllow 127.0.0.1\n";
    if (!user.isEmpty())
        config += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
    const QString configPath = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(configPath);
    // A short write counts as a failure, so the program is not started on half a configuration.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    // Closing flushes the text to disk before the program reads it.
    file.close();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // With -d tinyproxy stays in the foreground, so the child process is the server itself and
    // stopProcess() reaches it.
    m_process->start(program, { QStringLiteral("-d"), QStringLiteral("-c"), configPath });
    return m_process->waitForStarted(5000) && waitForTcpPort(m_port, 10000, m_process.get());
}

std::optional<TestCertificate> makeSelfSignedCertificate(const QString& folder)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return std::nullopt;
    TestCertificate made { folder + QStringLiteral("/cert.pem"), folder + QStringLiteral("/key.pem") };
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The key is of the EC kind because TlsForwarder::start() loads it as QSsl::Ec, and -nodes
    // leaves it unencrypted because no passphrase is given there.
    process.start(openssl,
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
            QStringLiteral("-keyout"), made.keyPath, QStringLiteral("-out"), made.certificatePath });
    // Also false when openssl could not be launched.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return made;
}

TlsForwarder::TlsForwarder(QObject* parent)
    : QObject(parent)
{
    // The server hands out a connection once its handshake is done.
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
            ++m_handshakes;
            // As a child of the TLS socket, the plain one is deleted along with it.
            auto* plain = new QTcpSocket(socket);
            auto forward = [](QIODevice* from, QIODevice* to) { to->write(from->readAll()); };
            connect(socket, &QSslSocket::readyRead, plain, [socket, plain, forward] { forward(socket, plain); });
            connect(plain, &QTcpSocket::readyRead, socket, [socket, plain, forward] { forward(plain, socket); });
            // The end of either side closes the other; disconnectFromHost() sends what is still
            // buffered first.
            connect(plain, &QTcpSocket::disconnected, socket, [socket] { socket->disconnectFromHost(); });
            connect(socket, &QSslSocket::disconnected, socket, [socket, plain] {
                plain->disconnectFromHost();
                socket->deleteLater();
            });
            // Bytes the client sent early may already be decrypted with no further readyRead to
            // announce them, so they are passed on once the target is connected.
            connect(plain, &QTcpSocket::connected, socket, [socket, plain, forward] { forward(socket, plain); });
            plain->connectToHost(QHostAddress::LocalHost, m_target);
        }
    });
}

bool TlsForwarder::start(const TestCertificate& certificate, quint16 targetPort)
{
    QFile certificateFile(certificate.certificatePath);
    QFile keyFile(certificate.keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    const QSslCertificate cert(certificateFile.readAll(), QSsl::Pem);
    configuration.setPrivateKey(key);
    configuration.setLocalCertificate(cert);
    // Clients are not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Set before listening, so the first connection already gets the certificate.
    m_server.setSslConfiguration(configuration);
    m_target = targetPort;
    return m_server.listen(QHostAddress::LocalHost, 0);
}

HttpTarget::HttpTarget(QByteArray body, QObject* parent)
    : QObject(parent)
    , m_body(std::move(body))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool HttpTarget::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString HttpTarget::url(const QString& path) const
{
    // The port is known only after start().
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + path;
}

void HttpTarget::serve(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // One request per connection: answer once the head is complete.
        if (socket->property("answered").toBool() || !socket->peek(64 * 1024).contains("\r\n\r\n"))
            return;
        socket->setProperty("answered", true);
        const QByteArray head = socket->readAll();
        // "GET /a HTTP/1.1" splits into three parts, of which the second is the path. value()
        // gives an empty path for a line without one, where indexing would be out of range.
        const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
        ++m_hits;
        m_lastPath = request.value(1);
        m_lastHead = head;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
            + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        // The connection closes only after the buffered answer has gone out.
        socket->disconnectFromHost();
    });
}

} // namespace vorn::test
