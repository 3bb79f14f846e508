#pragma once

#include "peers/probepeer.h"

#include <QSet>
#include <QTcpServer>
#include <QString>

namespace vorn::test {

// The public speed-test service and the CDN speed endpoint on one local
// TLS server: the server list (naming this server), download, upload and
// latency paths, each of which can be switched to 404.
class SpeedTestPeer {
public:
    explicit SpeedTestPeer(TestAuthority& authority);
    bool isReady() const { return m_server.isReady(); }
    ProbeTlsServer& server() { return m_server; }
    QString origin() const { return m_server.origin(); }
    quint16 port() const { return m_server.port(); }

    // The listed servers: this one, and as many more that never answer.
    void setListedServers(int stalled);
    void setListStatus(int status) { m_listStatus = status; }
    void setMissing(const QString& path, bool missing = true);
    // Download bodies are cut to this size (the tests need no 25 MB).
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }

private:
    ProbeTlsServer m_server;
    int m_stalled = 0;
    int m_listStatus = 200;
    qint64 m_bodyLimit = 2'000'000;
    QSet<QString> m_missing;
    QTcpServer m_stall; // accepts and never speaks
};

} // namespace vorn::test
