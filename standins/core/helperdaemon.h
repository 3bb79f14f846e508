#pragma once

#include "standins/core/corelog.h"
#include "standins/core/streamio.h"

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QObject>
#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace vorn::standin {

struct HelperOptions {
    uid_t uid = 0;
    QString socketPath = QStringLiteral("/var/run/local.vorn.helper.sock");
    QString coreLog = QStringLiteral("/Library/Application Support/vorn/run/core.log");
    QString geoDir = QStringLiteral("/Library/Application Support/vorn/geo");
    QString coreExecutable; // this executable
};

// The privileged helper: one JSON request line per connection on a Unix
// socket, served only to the installing user and root. It runs the core
// for TUN mode as its child and keeps the system proxy's state.
class HelperDaemon : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRequestCap = 1024 * 1024;
    static constexpr Millis kRequestLimit = 10s;
    static constexpr Millis kCoreStartLimit = 30s;
    static constexpr Millis kCoreStopLimit = 3s;

    HelperDaemon(HelperOptions options, const CoreLog* log, QObject* parent = nullptr);
    ~HelperDaemon() override;

    bool listen(QString* error);
    // Stops the run at once; used when the helper itself is told to end.
    void shutdown();

Q_SIGNALS:
    void coreChanged();

private:
    Detached serve(QLocalSocket* socket);
    QCoro::Task<nlohmann::ordered_json> handle(nlohmann::ordered_json request);
    QCoro::Task<nlohmann::ordered_json> tunUp(nlohmann::ordered_json request);
    QCoro::Task<> stopCore();
    void onCoreOutput();
    bool coreRunning() const;

    HelperOptions m_options;
    const CoreLog* m_log;
    QLocalServer m_server;
    std::unique_ptr<QProcess> m_core;
    QFile m_coreLogFile;
    QByteArray m_coreOutput;
    bool m_coreStarted = false;
    bool m_tunUpBusy = false;
    // Counts tun_down requests, so a start that a stop overtook can tell.
    quint64 m_stopRequests = 0;
    std::optional<std::pair<int, int>> m_proxy; // HTTP and SOCKS ports
};

// The uid of the process at the other end of a Unix socket, as the kernel
// tells it; none when it cannot be learnt.
std::optional<uid_t> peerUid(qintptr socketDescriptor);

// `vorn __helper --uid N ...`: the process's exit code.
int runHelper(const QStringList& arguments);

} // namespace vorn::standin
