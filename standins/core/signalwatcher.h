#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace vorn::standin {

// Turns SIGTERM and SIGINT into a signal on the event loop, so the process
// closes its sockets and child before it ends.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vorn::standin
