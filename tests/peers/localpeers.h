#pragma once

#include "config/localendpoint.h"

#include <QByteArray>
#include <QProcess>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vorn::test {

// A loopback TCP port nobody listens on at the moment of asking, which no
// other test process is given while this one runs.
quint16 freeTcpPort();

// Random credentials on a port from freeTcpPort, for a check inbound that a
// test's core opens (a random port of the application's range may be taken).
LocalEndpoint freeLocalEndpoint();

// Waits until something accepts connections on 127.0.0.1:port, or the
// process (when given) ends; false after the limit.
bool waitForTcpPort(quint16 port, int limitMs = 10000, const QProcess* process = nullptr);

// A real SOCKS5 proxy: microsocks on a free loopback port, with a login
// when user and password are given. Stops with the object.
class MicrosocksPeer {
public:
    ~MicrosocksPeer();
    bool start(const QString& user = {}, const QString& password = {});
    quint16 port() const { return m_port; }
    // How many connections it has carried so far (from its own report).
    int connections();

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QByteArray m_log;
};

// A real HTTP proxy: tinyproxy on a free loopback port, with Basic login
// when user and password are given. Stops with the object.
class TinyproxyPeer {
public:
    ~TinyproxyPeer();
    bool start(const QString& user = {}, const QString& password = {});
    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// A certificate and key for "localhost", made with openssl at test time and
// signed by nobody the system trusts.
struct TestCertificate {
    QString certificatePath;
    QString keyPath;
};
std::optional<TestCertificate> makeSelfSignedCertificate(const QString& folder);

// TLS in front of a plain loopback port: what a client sends inside TLS goes
// on to the port (an HTTPS proxy made of tinyproxy, for example).
class TlsForwarder : public QObject {
    Q_OBJECT
public:
    explicit TlsForwarder(QObject* parent = nullptr);
    bool start(const TestCertificate& certificate, quint16 targetPort);
    quint16 port() const { return m_server.serverPort(); }
    int handshakes() const { return m_handshakes; }

private:
    QSslServer m_server;
    quint16 m_target = 0;
    int m_handshakes = 0;
};

// A tiny HTTP server on loopback answering every GET with 200 and a fixed
// body; counts the requests and keeps the last path and headers.
class HttpTarget : public QObject {
    Q_OBJECT
public:
    explicit HttpTarget(QByteArray body = "hello from the target\n", QObject* parent = nullptr);
    bool start();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path = QStringLiteral("/")) const;
    int hits() const { return m_hits; }
    QByteArray lastPath() const { return m_lastPath; }
    QByteArray lastHead() const { return m_lastHead; }
    QByteArray body() const { return m_body; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_body;
    int m_hits = 0;
    QByteArray m_lastPath;
    QByteArray m_lastHead;
};

} // namespace vorn::test
