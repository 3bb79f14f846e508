/*
 * Takes connections on a local socket, reads a JSON line, records it raw and parsed, and asks the
 * handler what to do. Its result decides whether the client is answered and closed, closed without
 * a word, or kept in m_pending until answerPending(). With no handler set the answer is ok. The
 * handler is looked up per request, so it may be changed between requests.
 */
#include "peers/fakehelper.h"

#include <QLocalSocket>

namespace vorn::test {

FakeHelper::FakeHelper(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request may arrive in pieces; nothing is read until its newline is there.
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine().trimmed();
                m_rawLines << line;
                nlohmann::ordered_json request;
                // Text that does not parse leaves the request null and is still recorded, so the
                // parsed and raw lists stay the same length.
                try {
                    request = nlohmann::ordered_json::parse(line.toStdString());
                } catch (...) {
                }
                m_requests << request;
                const QString op = request.is_object() && request.contains("op")
                    ? QString::fromStdString(request["op"].get<std::string>())
                    : QString();
                const std::optional<QByteArray> answer = m_handler ? m_handler(request) : QByteArray("{\"ok\":true}");
                // Slots connected directly run before the answer is written.
                Q_EMIT requestReceived(op);
                if (!answer) {
                    // Held as a QPointer, since the client may hang up first and the socket then
                    // deletes itself.
                    m_pending << socket;
                    return;
                }
                if (!answer->isEmpty()) {
                    socket->write(*answer + '\n');
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

FakeHelper::~FakeHelper()
{
    close();
}

bool FakeHelper::listen()
{
    if (m_server.isListening())
        return true;
    // A socket file left by a process that crashed would make listen() fail.
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath);
}

void FakeHelper::close()
{
    m_server.close();
    QLocalServer::removeServer(m_socketPath);
}

void FakeHelper::answerVersion(const QString& version)
{
    // The version is captured by value because the handler outlives this call.
    setHandler([version](const nlohmann::ordered_json& request) -> std::optional<QByteArray> {
        if (request.value("op", "") == "version") {
            nlohmann::ordered_json reply { { "ok", true }, { "version", version.toStdString() } };
            return QByteArray::fromStdString(reply.dump());
        }
        if (request.value("op", "") == "status")
            return QByteArray("{\"running\":true}");
        return QByteArray("{\"ok\":true}");
    });
}

void FakeHelper::answerPending(const QByteArray& answer)
{
    // The list is emptied first, so a held connection is answered once.
    for (const QPointer<QLocalSocket>& socket : std::exchange(m_pending, {})) {
        if (!socket)
            continue;
        socket->write(answer + '\n');
        socket->flush();
        socket->disconnectFromServer();
    }
}

QStringList FakeHelper::ops() const
{
    QStringList result;
    // Requests that are not objects give an empty text, which keeps the positions in step with
    // requests().
    for (const auto& request : m_requests)
        result << (request.is_object() ? QString::fromStdString(request.value("op", "")) : QString());
    return result;
}

} // namespace vorn::test
