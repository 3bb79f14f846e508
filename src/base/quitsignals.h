#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vorn {

// Brings SIGTERM and SIGINT (Ctrl+C in the terminal) onto the event loop, so
// that they end the application as its own quit does: the core stopped and
// the system's settings given back. A second one while that quit runs ends
// the process at once. One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void received(int signal);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vorn
