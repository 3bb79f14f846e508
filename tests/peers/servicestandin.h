#pragma once

#include "service/httpclient.h"
#include "service/httpresponse.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

namespace vorn::test {

class PairingPeer;
class ReleasePeer;

// One request as the stand-in service received it.
struct StandInRequest {
    QString host; // from the Host header, without a port
    QByteArray method;
    QString path; // without the query
    QString query; // without "?"
    HttpHeaders headers; // in the order sent
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct StandInReply {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool hold = false; // read the request, never answer
    // Writes the whole answer itself, over time if it likes (streamed files).
    std::function<void(QSslSocket*)> stream;

    static StandInReply json(int status, const nlohmann::ordered_json& body);
    static StandInReply text(int status, QByteArray body, QByteArray contentType = "text/html");
    static StandInReply redirect(const QString& location, int status = 302);
    static StandInReply silence();
};

// A local stand-in of the service on loopback TLS: every host of the service
// (API bases, subscription and download hosts, bootstrap mirrors, and any the
// test names) answers from one server, scripted per host, method and path,
// and every request is recorded. Its transport maps those hosts to the server
// and trusts the authority made for this run with the openssl tool; without
// that transport nothing reaches it.
class ServiceStandIn : public QObject {
    Q_OBJECT
public:
    enum class HostMode {
        serve, // TLS with a certificate for the host
        refuse, // connection refused
        silent, // accepts the connection and never speaks
    };
    using Handler = std::function<StandInReply(const StandInRequest&)>;

    explicit ServiceStandIn(const QStringList& extraHosts = {}, QObject* parent = nullptr);
    ~ServiceStandIn() override;

    // The service's built-in hosts and the bootstrap mirrors.
    static QStringList defaultHosts();

    bool isReady() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }

    const HttpTransport* transport() const;
    QSslCertificate caCertificate() const { return m_ca; }
    QString caFile() const;
    quint16 tlsPort() const { return m_tls.serverPort(); }

    void setHostMode(const QString& host, HostMode mode) { m_modes.insert(host, mode); }
    // Every host served again, no routes, no records.
    void reset();
    // Unscripted requests get 404 with an HTML page, as a wrong host would.
    void on(const QString& host, const QByteArray& method, const QString& path, Handler handler);
    void on(const QString& host, const QByteArray& method, const QString& path, StandInReply reply);
    void clearRoutes() { m_routes.clear(); }

    QList<StandInRequest> requests() const { return m_requests; }
    QList<StandInRequest> requestsTo(const QString& host, const QString& path = {}) const;
    // Every host a request was sent to, in order, refused and silent ones too.
    QStringList attempts() const { return m_attempts; }
    void clearRecords();
    // The pairing API on the first API base, its routes installed again.
    PairingPeer& pairing();
    // Release feeds, checksum lists, release files and patches.
    ReleasePeer& releases();

private:
    class Transport;
    friend class Transport;

    void makeCertificates(const QStringList& hosts);
    void acceptTls();
    void serve(QSslSocket* socket, QByteArray& buffer);
    StandInReply answer(const StandInRequest& request);

    QTemporaryDir m_dir;
    QString m_problem;
    QSslCertificate m_ca;
    QSslServer m_tls;
    QTcpServer m_silent;
    quint16 m_refusedPort = 0;
    std::unique_ptr<Transport> m_transport;
    QHash<QString, HostMode> m_modes;
    QHash<QString, Handler> m_routes;
    QList<StandInRequest> m_requests;
    QStringList m_attempts;
    std::unique_ptr<PairingPeer> m_pairing;
    std::unique_ptr<ReleasePeer> m_releases;
};

} // namespace vorn::test
