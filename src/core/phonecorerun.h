#pragma once

#include "core/desktopcoremanager.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace vorn {

class Clock;

// The stand-in core under the phone path's stand-in VPN service: it runs the
// configuration that the Android connect builds and carries its check
// inbound's traffic (the TUN inbound is logged, not opened, by the stand-in).
class PhoneCoreRun : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kPortWaitBudget = 15s;
    static constexpr Millis kPortRetryDelay = 200ms;
    static constexpr Millis kTerminateGrace = 3s;

    // recordFile: where the running core is recorded (see ProcessRecord); empty records nothing.
    PhoneCoreRun(Clock* clock, QString resourcesDir, QString recordFile = {}, QObject* parent = nullptr);
    ~PhoneCoreRun() override;

    // Starts the core and waits for the check inbound's port; the Russian
    // reason when it did not come up.
    QCoro::Task<std::optional<QString>> start(QString config, quint16 checkPort);
    void stop();
    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

    // The end of what the core printed (its last run's, while none runs).
    QString output() const { return m_output; }
    // The totals last read; each call also asks the core for fresh ones.
    std::optional<std::pair<qint64, qint64>> trafficTotals();

Q_SIGNALS:
    // The core ended by itself.
    void exited(const QString& reason);

private:
    QCoro::Task<> refreshTotals();

    Clock* m_clock;
    QString m_resourcesDir;
    QString m_recordFile;
    qint64 m_pid = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<QProcess> m_process;
    std::optional<CoreApiEntry> m_api;
    std::optional<std::pair<qint64, qint64>> m_totals;
    QString m_output;
    bool m_stopping = false;
};

} // namespace vorn
