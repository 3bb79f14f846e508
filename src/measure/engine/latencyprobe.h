#pragma once

#include "config/localendpoint.h"
#include "config/location.h"
#include "base/appcontroller_types.h"
#include "measure/engine/pingrules.h"
#include "measure/engine/probecore.h"
#include "measure/engine/probehttp.h"
#include "measure/engine/probetransport.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

class PlatformHost;

// Every time limit of the probes; each one ends the work it limits.
struct LatencyLimits {
    Millis tcpConnect = 6s;
    Millis icmpTool = 5s;
    std::chrono::seconds icmpWait = 3s;
    Millis httpRequest = 8s;
    Millis httpSamples = 12s;
    Millis balancerWait = 2500ms;
    Millis clientConnect = 6s;
    Millis traceOpen = 6s;
    Millis traceHead = 8s;
    Millis traceBody = 8s;
    Millis speedOpen = 6s;
    Millis speedHead = 8s;
    Millis speedChunkGap = 15s;
};

struct LatencyProbeOptions {
    MeasureEndpoints endpoints;
    LatencyLimits limits;
    ProbeTransportLimits transport;
#ifdef Q_OS_MACOS
    QString pingTool = QStringLiteral("/sbin/ping");
#else
    QString pingTool = QStringLiteral("/usr/bin/ping");
#endif
    int desktopWorkers = 4;
    int androidWorkers = 16;
    // Stands in for every probe when set (the run's own tests).
    std::function<QCoro::Task<PingResult>(Location, PingSettings)> measure;
};

// The latency, exit-country and speed probes of locations, and the pool
// that runs them over a list.
class LatencyProbe : public QObject {
    Q_OBJECT
public:
    using ResultCallback = std::function<void(const Location&, const PingResult&)>;

    LatencyProbe(Clock* clock, PlatformHost* host, QObject* parent = nullptr);
    ~LatencyProbe() override;

    LatencyProbeOptions& options() { return m_options; }
    ProbeCore& probeCore() { return m_core; }
    Clock* clock() const { return m_clock; }

    // 1 for speed, else 16 on Android and 4 on the desktop; at most count.
    int workerCount(const QString& method, qsizetype count) const;

    QCoro::Task<> measureAll(QList<Location> locations, PingSettings settings, ResultCallback onResult);
    QCoro::Task<PingResult> measure(Location location, PingSettings settings);

    QCoro::Task<std::optional<int>> tcpPing(Location location);
    QCoro::Task<std::optional<int>> icmpPing(Location location);
    QCoro::Task<std::optional<int>> httpPing(Location location, PingSettings settings);
    // Milliseconds of each request on one connection; throws ProbeError.
    QCoro::Task<QList<double>> httpSamples(ProbeRun& run, QUrl url, int count);
    QCoro::Task<std::optional<PingResult>> exitProbe(Location location);
    QCoro::Task<std::optional<double>> speedProbe(Location location);

    // Runs the action with an HTTP client through a probe core of the
    // location; none when the core does not come up or the action fails.
    template <typename T>
    QCoro::Task<std::optional<T>> withProbeClient(
        Location location, std::function<QCoro::Task<T>(ProbeHttpClient&)> action);

    // The first half of every probe-core measurement: the configuration
    // with fresh credentials and a start; a handle below 1 is a failure.
    QCoro::Task<int> startProbeCore(const Location& location, const LocalEndpoint& endpoint);
    // The port wait, then the balancers' extra wait.
    QCoro::Task<bool> waitProbeReady(const Location& location, int port);

private:
    QCoro::Task<> measureWorker(
        QList<Location> locations, PingSettings settings, ResultCallback onResult, std::shared_ptr<int> index);
    QCoro::Task<QString> fetchTrace(ProbeHttpClient& client);

    Clock* m_clock;
    ProbeCore m_core;
    LatencyProbeOptions m_options;
};

template <typename T>
QCoro::Task<std::optional<T>> LatencyProbe::withProbeClient(
    Location location, std::function<QCoro::Task<T>(ProbeHttpClient&)> action)
{
    const LocalEndpoint endpoint = LocalEndpoint::randomFree();
    QPointer self(this);
    const int handle = co_await startProbeCore(location, endpoint);
    if (!self || handle < 1)
        co_return std::nullopt;
    std::optional<T> value;
    {
        ProbeHttpOptions options;
        options.proxy = endpoint.proxyDirective();
        options.connectTimeout = m_options.limits.clientConnect;
        options.clock = m_clock;
        ProbeHttpClient client(options);
        try {
            if (co_await waitProbeReady(location, endpoint.port()) && self)
                value = co_await action(client);
        } catch (const std::exception&) {
            value.reset();
        }
        client.closeForce();
    }
    if (self)
        co_await m_core.stop(handle);
    co_return value;
}

} // namespace vorn
