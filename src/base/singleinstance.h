#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace vorn {

using namespace std::chrono_literals;

// One running copy per user: the first start listens on a local socket in
// its private run folder; a later start hands that copy its arguments (deep
// links among them) and ends. Either side talks only to a peer of its own
// user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kHandOverLimit = 2s;
    // The running copy answers from its event loop, which is busy while it
    // loads its window.
    static constexpr Millis kAnswerLimit = 20s;
    static constexpr qint64 kMessageLimit = 64 * 1024;

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when a running copy took the arguments (this start then ends);
    // otherwise this copy serves later starts from now on.
    bool handOverOrServe(const QStringList& arguments);

    bool serving() const;
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    void argumentsReceived(const QStringList& arguments);

private:
    bool handOver(const QStringList& arguments);
    void serve();
    void accept(QLocalSocket* socket);

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};

// The socket of this executable's copies in the run folder.
QString instanceSocketPath(const QString& runFolder);

// Whether the process at the other end of a connected Unix socket runs as
// this process's user.
bool peerIsSameUser(qintptr descriptor);

} // namespace vorn
