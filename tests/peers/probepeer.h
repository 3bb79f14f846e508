#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <utility>

class QSslSocket;

namespace vorn::test {

// A certificate authority made with openssl for this test run, and leaf
// certificates it signs for the names asked.
class TestAuthority {
public:
    TestAuthority();
    bool isReady() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    QSslCertificate certificate() const { return m_ca; }

    struct Leaf {
        QSslCertificate certificate;
        QSslKey key;
    };
    // Subject names: "localhost", "wrong.example", "127.0.0.1" (an IP name).
    std::optional<Leaf> leaf(const QStringList& names);

    // The application's TLS trusts this authority from now on, beside the
    // system's; for the process, as the probes use the default settings.
    void trustForProcess() const;

private:
    QTemporaryDir m_dir;
    QString m_problem;
    QSslCertificate m_ca;
    int m_leaves = 0;
};

// One request as a ProbeTlsServer read it.
struct ProbeRequest {
    QByteArray method;
    QString path;
    QString query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// What the server does with a request: after a delay, either a response of
// status, headers and body (sent in the given parts, each after its own
// pause), a connection reset, or nothing at all.
struct ProbeReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool hold = false; // never answers
    bool reset = false; // drops the connection
    bool close = false; // Connection: close after the answer
    QList<std::pair<int, QByteArray>> parts; // (pause ms, bytes); replaces body
    bool chunked = false; // parts sent with chunked transfer encoding

    static ProbeReply text(int status, QByteArray body);
    static ProbeReply redirect(const QString& location, int status = 302);
};

// An HTTPS server on 127.0.0.1 with a leaf of the test authority, keeping
// connections alive; answers per path, 404 for the rest. Serves, unless told
// otherwise, the measurement endpoints' paths: /generate_204, the trace with
// "loc=NL", /connecttest.txt and /__down?bytes=N.
class ProbeTlsServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ProbeReply(const ProbeRequest&)>;

    ProbeTlsServer(TestAuthority& authority, const QStringList& names = { QStringLiteral("localhost") },
        QObject* parent = nullptr);
    bool isReady() const { return m_ready; }
    quint16 port() const { return m_server.serverPort(); }
    // "https://localhost:port"
    QString origin(const QString& host = QStringLiteral("localhost")) const;

    void on(const QString& path, Handler handler) { m_routes.insert(path, std::move(handler)); }
    void on(const QString& path, ProbeReply reply)
    {
        on(path, [reply](const ProbeRequest&) { return reply; });
    }
    // Every answer waits this long first (the benchmark's slow server).
    void setDelay(int ms) { m_delayMs = ms; }

    QList<ProbeRequest> requests() const { return m_requests; }
    int requestsTo(const QString& path) const;
    int connections() const { return m_connections; }
    int handshakes() const { return m_handshakes; }

private:
    void accept();
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const ProbeReply& reply);

    QSslServer m_server;
    bool m_ready = false;
    QHash<QString, Handler> m_routes;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QList<ProbeRequest> m_requests;
    int m_delayMs = 0;
    int m_connections = 0;
    int m_handshakes = 0;
};

} // namespace vorn::test
