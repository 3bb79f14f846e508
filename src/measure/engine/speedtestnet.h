#pragma once

#include "measure/engine/probehttp.h"
#include "measure/engine/probetransport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <limits>
#include <utility>

namespace vorn {

// Where the speed test measures: the public speed-test service (its server
// list and home page) and the CDN speed endpoint it falls back to.
struct SpeedTestOrigins {
    QString service = QStringLiteral("https://www.speedtest.net");
    QString cdnHost = QStringLiteral("speed.cloudflare.com");
    int cdnPort = 443;
};

struct SpeedTestLimits {
    Millis clientConnect = 10s;
    Millis clientIdle = 5s;
    Millis serverList = 12s;
    Millis serverProbes = 15s;
    Millis latencyRequest = 6s;
    Millis tunnelLatency = 25s;
    Millis download = 10s;
    Millis upload = 8s;
    Millis tick = 200ms;
    Millis window = 1s;
    Millis warmUp = 1200ms;
};

inline constexpr auto kSpeedTestUserAgent = "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) "
                                            "Chrome/141.0.0.0 Mobile Safari/537.36";
inline constexpr int kUploadBlockSize = 65536;
inline constexpr int kUploadBlocks = 128;

using OnBytes = std::function<void(qint64)>;

// "speedtest: " + message + " " + the error, on the debug console.
void speedTestLog(const QString& message, const QString& error);

// One shared block of 64 KiB: byte j is the digit (7 j) mod 10.
const QByteArray& uploadPayload();

// The options of every speed-test client: 10 s to connect, 5 s idle.
ProbeHttpOptions speedTestClientOptions(const SpeedTestLimits& limits);

// The fallback: the CDN speed endpoint, labelled "Cloudflare".
ProbeServer fallbackSpeedServer(const SpeedTestOrigins& origins);

// The service's list as JSON text: hosts "name:port" (8080 without a valid
// port), labels sponsor · name; other elements skipped.
QList<ProbeServer> parseSpeedTestServers(const QByteArray& body);

// (jitter, ping) of latency samples in measured order.
std::pair<double, double> latencyStats(QList<double> samples);

// Microseconds since the epoch, for the cache-busting parameters.
qint64 epochMicros();

// The network side of a speed test; every request goes through the run.
class SpeedTestNet {
public:
    SpeedTestNet(SpeedTestOrigins origins, SpeedTestLimits limits)
        : m_origins(std::move(origins))
        , m_limits(limits)
    {
    }
    const SpeedTestOrigins& origins() const { return m_origins; }
    const SpeedTestLimits& limits() const { return m_limits; }

    QCoro::Task<QList<ProbeServer>> fetchServers(ProbeRun& run);
    // Never fails: every failure gives the fallback server.
    QCoro::Task<ProbeServer> chooseServer(ProbeRun& run);
    // The raw samples within their limit, else six ordinary requests.
    QCoro::Task<QList<double>> measureLatency(ProbeRun& run, ProbeServer server);
    QCoro::Task<QList<double>> tunnelLatencySamples(ProbeRun& run, ProbeServer server);
    QCoro::Task<QList<double>> httpLatencySamples(ProbeRun& run, ProbeServer server, int count);

    QString latencyPath(const ProbeServer& server, int index) const;
    QUrl downloadUrl(const ProbeServer& server, bool alternative, int index) const;
    QUrl uploadUrl(const ProbeServer& server, bool alternative, int index) const;

    // 4 download or 3 upload workers until the deadline (epoch ms on the
    // run's clock); never fail.
    QCoro::Task<> runDownloadWorkers(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes);
    QCoro::Task<> runUploadWorkers(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes);
    QCoro::Task<> downloadWorker(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes, int index);
    QCoro::Task<> uploadWorker(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes, int index);

private:
    QCoro::Task<> runGuardedWorker(ProbeRun& run, QCoro::Task<> worker);
    QCoro::Task<double> probeScore(ProbeRun& run, ProbeServer server);

    SpeedTestOrigins m_origins;
    SpeedTestLimits m_limits;
};

} // namespace vorn
