#pragma once

#include "base/desktoppaths.h"
#include "base/helperclient.h"
#include "core/helperinstall.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QVariantMap>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vorn {

class PrivilegedRunner;

// A failure of the run itself (a busy port, a core that did not come up);
// its message is shown as it stands.
class CoreStateError : public std::runtime_error {
public:
    explicit CoreStateError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The last count non-blank lines of a text, or "(no process output)".
QString outputTail(const QString& text, int count = 12);

// The core's local API: port on 127.0.0.1 and bearer secret.
struct CoreApiEntry {
    quint16 port = 0;
    QString secret;
};

// A native configuration with the files placeholder filled and a fresh local
// API entry (a free port, a new secret) appended; throws for a non-list.
QString prepareCoreConfig(const QString& config, const QString& filesDir, CoreApiEntry& api);

// (received, sent) bytes from the core's local API, or none.
QCoro::Task<std::optional<std::pair<qint64, qint64>>> readCoreTraffic(Clock* clock, CoreApiEntry api);

// Runs one VPN run at a time on the desktop: the core as a child process in
// proxy mode, or through the privileged helper in TUN mode. Every change is
// reported as a status map {status, server, check, since, error}.
class DesktopCoreManager : public QObject {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(const QVariantMap&)>;

    static constexpr Millis kStatusPollInterval = 3s;
    static constexpr Millis kPortWaitBudget = 20s;
    static constexpr Millis kPortAttemptLimit = 400ms;
    static constexpr Millis kPortRetryDelay = 300ms;
    static constexpr Millis kTerminateGrace = 3s;
    static constexpr int kOutputLimit = 65536;
    static constexpr int kOutputKeptLines = 200;
    static constexpr int kCoreLogLines = 800;
    static constexpr int kApiSecretLength = 24;

    // runner none: the platform's own way of installing the helper.
    DesktopCoreManager(StatusCallback onStatus, Clock* clock, DesktopPaths paths = {},
        PrivilegedRunner* runner = nullptr, QObject* parent = nullptr);
    ~DesktopCoreManager() override;

    // Never fails: a failure ends in a published "error".
    QCoro::Task<> start(QString check, QString config, QString serverId, bool tun);
    QCoro::Task<> stop(QString reason);

    void publish(const QString& status, const std::optional<QString>& error = std::nullopt);

    // (received, sent) bytes of the running core, or none.
    QCoro::Task<std::optional<std::pair<qint64, qint64>>> trafficTotals();
    QString coreLogText() const;

    QString describeTunFailure(const HelperError& error) const;

    static QString randomApiSecret();

    bool isUp() const { return m_process || m_tunUp; }
    bool systemProxySet() const { return m_systemProxySet; }
    QString sessionDir() const { return m_sessionDir; }
    QString output() const { return m_output; }
    QProcess* process() const { return m_process; }
    const DesktopPaths& paths() const { return m_paths; }

private:
    QCoro::Task<> stopSession(bool publishChanges);
    QCoro::Task<> startTun(QString config, quint64 generation);
    QCoro::Task<> startProxyCore(QString config, quint64 generation);
    QCoro::Task<> waitForProxyPort(QProcess* process);
    QCoro::Task<> terminateProcess(QProcess* process);
    void checkLocalPortsFree() const;
    QString prepareConfig(const QString& config, const QString& filesDir);
    void captureOutput(QProcess* process);
    void appendOutput(QProcess::ProcessChannel channel, const QByteArray& bytes, bool flush);
    void appendLine(const QString& line);
    void tearDown(const QString& reason);
    void pollTunStatus();
    void ensureCurrent(quint64 generation) const;

    StatusCallback m_onStatus;
    Clock* m_clock;
    DesktopPaths m_paths;
    std::unique_ptr<PrivilegedRunner> m_ownRunner;
    HelperClient m_helper;
    HelperInstaller m_installer;

    QPointer<QProcess> m_process;
    qint64 m_corePid = 0; // the recorded one
    bool m_tunUp = false;
    bool m_systemProxySet = false;
    QString m_sessionDir;
    std::optional<CoreApiEntry> m_coreApi;
    std::unique_ptr<ClockTimer> m_statusTimer;
    bool m_stopping = false;
    QString m_serverId;
    QString m_check;
    qint64 m_sinceMs = 0;
    QString m_output;

    // A start or stop that came later makes an earlier start give up.
    quint64 m_generation = 0;
    QStringDecoder m_stdoutDecoder { QStringDecoder::Utf8 };
    QStringDecoder m_stderrDecoder { QStringDecoder::Utf8 };
    QString m_stdoutPartial;
    QString m_stderrPartial;
};

} // namespace vorn
