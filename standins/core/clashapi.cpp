/*
 * Serves the traffic totals over a small HTTP API. Each accepted connection gets its own serve
 * coroutine, which reads one request head, checks the secret, writes one response and closes. The
 * counters belong to the caller and are read at the moment of answering, so they must outlive this
 * object.
 */
#include "standins/core/clashapi.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

namespace vorn::standin {

namespace {

constexpr qint64 kHeadLimit = 16 * 1024;
constexpr Millis kApiRequestLimit = 10s;

QByteArray answer(const QByteArray& status, const QByteArray& body, const QByteArray& type = "application/json")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

ClashApi::ClashApi(ApiEntry entry, const TrafficCounters* counters, const CoreLog* log, QObject* parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_counters(counters)
    , m_log(log)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* client = m_server.nextPendingConnection())
            serve(client);
    });
}

bool ClashApi::listen(QString* error)
{
    QHostAddress address;
    // The host must be a literal IP address; a name such as "localhost" is refused here, without a
    // lookup.
    if (!address.setAddress(m_entry.address.host) || !m_server.listen(address, m_entry.address.port)) {
        *error = "cannot listen on " + m_entry.address.text() + " for the API: " + m_server.errorString();
        return false;
    }
    return true;
}

Detached ClashApi::serve(QTcpSocket* rawClient)
{
    // A pending socket is a child of the server. Without a parent it belongs to the wrapper below
    // alone, so destroying the server cannot delete it during the wait.
    rawClient->setParent(nullptr);
    LaterPtr<QTcpSocket> client(rawClient);
    QPointer<ClashApi> self(this);
    const auto head = co_await readUntil(client.get(), "\r\n\r\n", kHeadLimit, kApiRequestLimit);
    // Without a complete head the client is dropped unanswered, and once this object is gone its
    // members must not be read.
    if (!self || !head)
        co_return;
    const QList<QByteArray> lines = head->split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    QByteArray authorization;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Authorization", Qt::CaseInsensitive) == 0)
            authorization = line.mid(colon + 1).trimmed();
    }
    const QByteArray expected = "Bearer " + m_entry.secret.toUtf8();
    // The secret is checked before the path, so a request without it gets 401 whether or not the
    // path exists.
    if (!constantTimeEquals(authorization, expected)) {
        client->write(answer("401 Unauthorized", R"({"message":"Unauthorized"})"));
    } else if (request.size() != 3 || request[0] != "GET"
        || (request[1] != "/connections" && !request[1].startsWith("/connections?"))) {
        client->write(answer("404 Not Found", R"({"message":"Not Found"})"));
    } else {
        nlohmann::ordered_json body;
        body["downloadTotal"] = m_counters->download;
        body["uploadTotal"] = m_counters->upload;
        body["connections"] = nlohmann::ordered_json::array();
        client->write(answer("200 OK", QByteArray::fromStdString(body.dump())));
    }
    // The socket is handed over because the wrapper would otherwise dispose of it when the
    // coroutine ends, while the answer may still be buffered.
    closeAfterWriting(client.release());
}

} // namespace vorn::standin
