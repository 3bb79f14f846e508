#pragma once

#include "platform/clock.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace vorn {

using namespace std::chrono_literals;

// The application's private run folder (owner only), made on first use: the
// records of the processes it runs and its instance socket.
QString runFolderPath();

// A child process that must not outlive the application: recorded when it
// starts and forgotten when it is stopped, so that a record still there at
// the next start names a process that an ended copy left behind.
struct ProcessRecord {
    qint64 pid = 0;
    QString executable; // canonical path
    QString argument; // one of its arguments that no other run shares
};

void writeProcessRecord(const QString& file, const ProcessRecord& record);
std::optional<ProcessRecord> readProcessRecord(const QString& file);
// Removes the record only when it names pid, so a newer run's stays.
void forgetProcessRecord(const QString& file, qint64 pid);

// Whether the recorded process still runs: its pid runs the recorded
// executable with the recorded argument. A process that got the pid later
// is never taken for it.
bool recordedProcessRuns(const ProcessRecord& record);

inline constexpr Millis kLeftoverGrace = 3s;

// Stops the process a record names when it still runs (SIGTERM, SIGKILL after
// kLeftoverGrace), removes its session folder and the record. Never fails.
QCoro::Task<> stopLeftoverProcess(QString file, Clock* clock);

} // namespace vorn
