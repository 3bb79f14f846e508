#pragma once

#include "core/vpnconnection.h"

#include <QObject>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class Clock;
class ClockTimer;

// Asks for the tunnel's byte totals at once and then every second until
// stopped. Answers are not serialised: each one is handed on as it arrives,
// also after a stop, and its receiver decides whether it still counts.
class TrafficPoller : public QObject {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<std::optional<TrafficTotals>>()>;
    static constexpr std::chrono::seconds kInterval { 1 };

    TrafficPoller(Clock* clock, Source source, QObject* parent = nullptr);
    ~TrafficPoller() override;

    void setSource(Source source) { m_source = std::move(source); }
    void start();
    void stop();
    bool isPolling() const;

Q_SIGNALS:
    // Answers of none are dropped here.
    void answered(vorn::TrafficTotals totals);

private:
    void pollOnce();
    QCoro::Task<> poll();

    Clock* m_clock;
    Source m_source;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace vorn
