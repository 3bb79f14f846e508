// A ping run over 200 locations with the HTTP method, each through its own
// stand-in probe core, to a local TLS server that answers after 20 ms. The
// run's time is set against ceil(200 / workers) x (probe core start + two
// requests), both measured here in the same process.
#include "config/localendpoint.h"
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "measure/engine/latencyprobe.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/measurefixture.h"
#include "peers/probepeer.h"
#include "peers/standincore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vorn;

namespace {

constexpr int kLocations = 200;
// Samples to average, which evens out a single slow start.
constexpr int kSamples = 8;
constexpr int kAnswerDelayMs = 20;

// One probe core start (to an open port) and two requests, as the HTTP ping
// does them, in milliseconds.
std::pair<double, double> sampleOnce(LatencyProbe& probes, const Location& location, const QString& url)
{
    // A fresh free port for each sample keeps a core from meeting the port of the one before.
    const LocalEndpoint endpoint = LocalEndpoint::randomFree();
    QElapsedTimer watch;
    watch.start();
    const int handle = test::awaitTask(probes.startProbeCore(location, endpoint));
    // A handle of 0 or less means the start failed, and then the port is not waited for. The start
    // time runs until the port accepts, not just until the launch returns.
    const bool ready = handle > 0 && test::awaitTask(probes.probeCore().waitForPort(endpoint.port()));
    const double start = double(watch.nsecsElapsed()) / 1e6;
    double requests = 0;
    if (ready) {
        ProbeRun run(ProbeProxy { endpoint.port(), endpoint.user(), endpoint.password() }, probes.clock());
        watch.restart();
        const auto samples = test::awaitTask(probes.httpSamples(run, QUrl(url), 2));
        requests = double(watch.nsecsElapsed()) / 1e6;
        run.close();
        // A short list means a request failed; -1 marks it for the caller, as no real time is
        // negative.
        if (samples.size() != 2)
            requests = -1;
    }
    // Stopping is timed for the printout only and does not enter the limit. It also runs when the
    // port stayed closed, so a started core is not left behind.
    watch.restart();
    test::awaitTask(probes.probeCore().stop(handle));
    std::printf("  sample: start %.1f, requests %.1f, stop %.1f ms\n", start, requests, double(watch.nsecsElapsed()) / 1e6);
    return { ready ? start : -1, requests };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::TestAuthority authority;
    if (!authority.isReady()) {
        std::fprintf(stderr, "no test authority: %s\n", qPrintable(authority.problem()));
        return 1;
    }
    // The trust must be in place before the first request, or the TLS handshake with the local
    // server would be refused.
    authority.trustForProcess();
    test::ProbeTlsServer server(authority);
    server.setDelay(kAnswerDelayMs);
    test::MicrosocksPeer socks;
    if (!server.isReady() || !socks.start(test::kSocksUser, test::kSocksPassword)) {
        std::fprintf(stderr, "the local peers did not start\n");
        return 1;
    }

    test::MeasureController real;
    AppController& controller = *real.controller;
    LatencyProbe& probes = controller.probes();
    // Redirects the connectivity check to the local server; the URL below is read afterwards so
    // that it points there too.
    probes.options().endpoints.connectivity = server.origin();
    const QString url = probes.options().endpoints.connectivityUrl();

    // The locations share one SOCKS peer and differ in name, L0 to L199. Results are looked up by
    // name, so the names must be unique.
    QList<Location> locations;
    for (int i = 0; i < kLocations; ++i)
        locations.append(test::socksLocation(QStringLiteral("L%1").arg(i), socks.port()));

    double start = 0;
    double requests = 0;
    // Samples run one after another before the ping run, so they show the cost without competing
    // workers.
    for (int i = 0; i < kSamples; ++i) {
        const auto [s, r] = sampleOnce(probes, locations.first(), url);
        if (s < 0 || r < 0) {
            std::fprintf(stderr, "a sample failed\n");
            return 1;
        }
        // Adding each share gives the mean directly: eight samples of 40 ms add 5 ms each and make
        // 40.
        start += s / kSamples;
        requests += r / kSamples;
    }

    // Each location's own time, and the slowest.
    QList<double> each;
    QStringList failed;
    // Wraps the real ping to time each location. Arguments are taken by value because a
    // coroutine's references could dangle across co_await; the captured lists live in main, which
    // waits for the whole run.
    probes.options().measure = [&](Location location, PingSettings ping) -> QCoro::Task<PingResult> {
        QElapsedTimer own;
        own.start();
        PingResult result;
        result.latencyMs = co_await probes.httpPing(location, ping);
        each.append(double(own.nsecsElapsed()) / 1e6);
        // The entry just appended is this location's own time, as nothing is awaited in between.
        if (!result.latencyMs)
            failed.append(location.name() + QStringLiteral(" after %1 ms").arg(each.constLast(), 0, 'f', 0));
        co_return result;
    };
    QElapsedTimer watch;
    watch.start();
    test::awaitTask(controller.pingLocations(locations));
    const double run = double(watch.elapsed());

    int measured = 0;
    for (const Location& location : std::as_const(locations))
        measured += controller.pings().value(location.name()).has_value() ? 1 : 0;
    const int workers = probes.workerCount(QStringLiteral("http"), kLocations);
    // A last, partly filled round still takes a full round's time: 16 workers would give 200 / 16
    // = 12.5, so 13 rounds.
    const double rounds = std::ceil(double(kLocations) / workers);
    const double limit = rounds * (start + requests);
    std::printf("locations %d, measured %d, workers %d\n", kLocations, measured, workers);
    std::printf("probe core start %.1f ms, two requests %.1f ms (means of %d)\n", start, requests, kSamples);
    // The ratio is only reported; missing the target does not change the exit code.
    std::printf("run %.0f ms, limit %.0f ms (%.0f rounds), ratio %.2f (target <= 1.20)\n", run, limit, rounds,
        run / limit);
    std::sort(each.begin(), each.end());
    // The lists may be empty if no ping ran, and at() needs a valid index. With 200 entries the
    // median is index 100 and the 90th percentile index 180.
    if (!each.isEmpty())
        std::printf("per location: median %.0f ms, 90th %.0f ms, slowest %.0f ms\n", each.at(each.size() / 2),
            each.at(each.size() * 9 / 10), each.constLast());
    for (const QString& name : std::as_const(failed))
        std::printf("no answer: %s\n", qPrintable(name));
    // 0 means every location got a latency and 2 that some did not; 1 is kept for a failed setup
    // or sample.
    return measured == kLocations ? 0 : 2;
}
