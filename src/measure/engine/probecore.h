#pragma once

#include "platform/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <qcorotask.h>

#include <chrono>

namespace vorn {

class FakeHost;
class PlatformHost;

using namespace std::chrono_literals;

// Where and how a desktop probe core runs, and the port wait's timing.
struct ProbeCoreOptions {
    QString resourcesDir; // empty: the bundle's resources folder
    QString nicePath = QStringLiteral("/usr/bin/nice");
    QString tempDir; // empty: the system's temporary directory
    Millis portWait = 8s;
    Millis portAttempt = 300ms;
    Millis portRetry = 50ms;
    Millis terminateGrace = 3s;
};

// Temporary second cores, one per measurement, beside the user's tunnel.
// Handles of 1 or more are running instances; below 1 a failed start.
class ProbeCore : public QObject {
    Q_OBJECT
public:
    // host: the Android host's channels; used only on the Android path.
    ProbeCore(Clock* clock, PlatformHost* host, QObject* parent = nullptr);
    ~ProbeCore() override;

    ProbeCoreOptions& options() { return m_options; }
    void setHost(PlatformHost* host);
    PlatformHost* host() const;
    Clock* clock() const { return m_clock; }

    QCoro::Task<int> start(QString config);
    QCoro::Task<> stop(int handle);
    // True as soon as 127.0.0.1:port accepts a connection; false after the
    // wait's deadline, which is checked only before an attempt.
    QCoro::Task<bool> waitForPort(int port);

    QCoro::Task<int> startProcess(QString config);
    // The desktop start without waiting: 0 when it failed.
    int launchProcess(const QString& config);
    QCoro::Task<> stopProcess(int handle);

    // The Android host's side on platforms without one: startInstance and
    // stopInstance run desktop probe cores.
    void answerHostInstances(FakeHost& host);

    int runningCount() const { return int(m_processes.size()); }
    QString directoryOf(int handle) const { return m_processes.value(handle).directory; }

private:
    struct Entry {
        QPointer<QProcess> process;
        QString directory;
    };

    Clock* m_clock;
    QPointer<PlatformHost> m_host;
    ProbeCoreOptions m_options;
    QHash<int, Entry> m_processes;
    int m_nextHandle = 1;
};

} // namespace vorn
