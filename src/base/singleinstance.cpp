#include "base/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace vorn {

namespace {

const QByteArray kTaken = QByteArrayLiteral("ok\n");

QByteArray encodeArguments(const QStringList& arguments)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& argument : arguments)
        list.push_back(argument.toStdString());
    return QByteArray::fromStdString(list.dump()) + '\n';
}

std::optional<QStringList> decodeArguments(const QByteArray& line)
{
    try {
        const auto list = nlohmann::ordered_json::parse(line.toStdString());
        if (!list.is_array())
            return std::nullopt;
        QStringList arguments;
        for (const auto& item : list) {
            if (!item.is_string())
                return std::nullopt;
            arguments << QString::fromStdString(item.get<std::string>());
        }
        return arguments;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool peerIsSameUser(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(descriptor), &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
}

QString instanceSocketPath(const QString& runFolder)
{
    return runFolder + u'/' + QFileInfo(QCoreApplication::applicationFilePath()).fileName()
        + QStringLiteral(".instance");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::serving() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::handOverOrServe(const QStringList& arguments)
{
    // Two starts at once: one listens, the other then finds it.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(int(kHandOverLimit.count()));
    if (handOver(arguments))
        return true;
    serve();
    return false;
}

bool SingleInstance::handOver(const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(kHandOverLimit.count())))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor()))
        return false;
    socket.write(encodeArguments(arguments));
    if (!socket.waitForBytesWritten(int(kHandOverLimit.count())))
        return false;
    QByteArray answer;
    QDeadlineTimer deadline(kAnswerLimit);
    while (!answer.contains('\n') && socket.state() == QLocalSocket::ConnectedState
        && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    // A copy that took the connection is running even when it answers late:
    // a second copy beside it would only fight it for the ports.
    return answer == kTaken || socket.state() == QLocalSocket::ConnectedState;
}

void SingleInstance::serve()
{
    // Nobody answered on it: the file is what an ended copy left.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("vorn: no single-instance socket: %s", qPrintable(m_server->errorString()));
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
}

void SingleInstance::accept(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMessageLimit)
                socket->abort();
            return;
        }
        const auto arguments = decodeArguments(socket->readLine(kMessageLimit).trimmed());
        if (!arguments) {
            socket->abort();
            return;
        }
        socket->write(kTaken);
        socket->flush();
        socket->disconnectFromServer();
        Q_EMIT argumentsReceived(*arguments);
    });
}

} // namespace vorn
