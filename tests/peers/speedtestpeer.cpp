/*
 * Registers handlers on a local TLS server that answer the list, download, upload and latency
 * requests of a speed test. The handlers read the peer's settings when a request comes in, so a
 * setter called between two requests changes the next answer. A second plain TCP listener supplies
 * the addresses of the servers that stall.
 */
#include "peers/speedtestpeer.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace vorn::test {

SpeedTestPeer::SpeedTestPeer(TestAuthority& authority)
    : m_server(authority)
{
    // No port is given, so the system picks a free one; it must be listening before the list
    // handler can report its port.
    m_stall.listen(QHostAddress::LocalHost);
    // Holds only the peer's pointer, so the handlers can copy it and still see the current set of
    // missing paths.
    const auto missing = [this](const QString& path) { return m_missing.contains(path); };
    m_server.on(QStringLiteral("/api/js/servers"), [this](const ProbeRequest&) {
        if (m_listStatus != 200)
            return ProbeReply::text(m_listStatus, "no");
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // Stalled entries come first: with two of them the list has three servers, and the one
        // that works is last.
        for (int i = 0; i < m_stalled; ++i) {
            // Accepts and never answers: a server that stalls.
            list.push_back({ { "host", "localhost:" + std::to_string(m_stall.serverPort()) }, { "sponsor", "Stalled" },
                { "name", std::to_string(i) } });
        }
        list.push_back({ { "host", "localhost:" + std::to_string(m_server.port()) }, { "sponsor", "Local ISP" },
            { "name", "Loopback" } });
        ProbeReply reply = ProbeReply::text(200, QByteArray::fromStdString(list.dump()));
        reply.headers = { { "Content-Type", "application/json" } };
        return reply;
    });
    const auto download = [this, missing](const QString& path) {
        m_server.on(path, [this, missing, path](const ProbeRequest& request) {
            if (missing(path))
                return ProbeReply::text(404, "missing");
            const QUrlQuery query(request.query);
            // The two download endpoints name their size parameter differently. With neither
            // present the value is empty, converts to 0 and gives an empty body; bytes=5000000
            // under the default limit gives 2,000,000 bytes.
            qint64 size = query.queryItemValue(query.hasQueryItem(QStringLiteral("size")) ? QStringLiteral("size")
                                                                                          : QStringLiteral("bytes"))
                              .toLongLong();
            // The image path carries no size in its query, so it gets the full limit.
            if (path.endsWith(QStringLiteral(".jpg")))
                size = m_bodyLimit;
            return ProbeReply::text(200, QByteArray(std::min(size, m_bodyLimit), 'd'));
        });
    };
    download(QStringLiteral("/download"));
    download(QStringLiteral("/speedtest/random4000x4000.jpg"));
    download(QStringLiteral("/__down"));
    for (const QString& path :
        { QStringLiteral("/upload"), QStringLiteral("/speedtest/upload.php"), QStringLiteral("/__up") }) {
        m_server.on(path, [missing, path](const ProbeRequest&) {
            return missing(path) ? ProbeReply::text(404, "missing") : ProbeReply::text(200, "ok");
        });
    }
    m_server.on(QStringLiteral("/speedtest/latency.txt"), [missing](const ProbeRequest&) {
        return missing(QStringLiteral("/speedtest/latency.txt")) ? ProbeReply::text(404, "missing")
                                                                 : ProbeReply::text(200, "test=test");
    });
}

void SpeedTestPeer::setListedServers(int stalled)
{
    m_stalled = stalled;
}

void SpeedTestPeer::setMissing(const QString& path, bool missing)
{
    if (missing)
        m_missing.insert(path);
    else
        m_missing.remove(path);
}

} // namespace vorn::test
