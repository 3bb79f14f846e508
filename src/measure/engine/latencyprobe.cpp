/*
 * Measures how locations respond, by latency or download speed, with a few coroutine workers that
 * take locations from one list. Each measurement goes by the chosen method: a bare TCP connect,
 * the system ping tool, or requests sent through a proxy core started for the probe. A measurement
 * that fails ends as an empty result, so one bad location does not stop the rest. The probe object
 * may be destroyed while a coroutine is suspended, so code that goes on to use its members checks
 * a QPointer first.
 */
#include "measure/engine/latencyprobe.h"

#include "config/assembly.h"
#include "config/coreconfigerror.h"
#include "base/helperclient.h"
#include "base/locations.h"
#include "platform/platformflags.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

#include <cmath>
#include <vector>

namespace vorn {

namespace {

// Codes handed to the waiters below; whatever differs from done counts as no measurement.
enum Outcome { timedOut = 0, done = 1, failed = 2 };

} // namespace

LatencyProbe::LatencyProbe(Clock* clock, PlatformHost* host, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_core(clock, host)
{
}

LatencyProbe::~LatencyProbe() = default;

// Speed runs use one worker, because parallel downloads would share the line and lower each
// other's figures. The count is capped by the list: a setting of 8 with 3 locations gives 3
// workers, and an empty list gives none.
int LatencyProbe::workerCount(const QString& method, qsizetype count) const
{
    const int wanted = method == u"speed" ? 1
        : PlatformFlags::isAndroid()      ? m_options.androidWorkers
                                          : m_options.desktopWorkers;
    return int(std::min<qsizetype>(wanted, count));
}

QCoro::Task<> LatencyProbe::measureAll(QList<Location> locations, PingSettings settings, ResultCallback onResult)
{
    // The workers share one index, so locations start in list order.
    auto index = std::make_shared<int>(0);
    std::vector<QCoro::Task<>> workers;
    const int count = workerCount(settings.method, locations.size());
    for (int i = 0; i < count; ++i)
        workers.push_back(measureWorker(locations, settings, onResult, index));
    // QCoro tasks start running when they are created, so the workers are already under way
    // together; this loop only waits until the last one ends.
    for (auto& worker : workers)
        co_await std::move(worker);
}

// Results arrive in the order measurements finish, not in list order. With 2 workers and 3
// locations, the workers take 0 and 1, and whichever is free first takes 2. The index is tested
// and advanced with no suspension in between, so no location is taken twice. The parameters are
// values because the coroutine outlives the call that made it.
QCoro::Task<> LatencyProbe::measureWorker(
    QList<Location> locations, PingSettings settings, ResultCallback onResult, std::shared_ptr<int> index)
{
    QPointer self(this);
    while (self && *index < locations.size()) {
        const Location location = locations.at((*index)++);
        const PingResult result = co_await measure(location, settings);
        // The probe may have gone during the measurement; then the result is dropped without a
        // callback.
        if (!self)
            co_return;
        onResult(location, result);
    }
}

// A measure function in the options replaces the whole choice below, including its exception
// handling. A method other than the three named ones depends on the location: user proxies get the
// exit probe, which ignores the target URL of the settings, and the others get the HTTP ping.
QCoro::Task<PingResult> LatencyProbe::measure(Location location, PingSettings settings)
{
    if (m_options.measure)
        co_return co_await m_options.measure(std::move(location), std::move(settings));
    PingResult result;
    try {
        if (settings.method == u"tcp") {
            result.latencyMs = co_await tcpPing(location);
        } else if (settings.method == u"icmp") {
            result.latencyMs = co_await icmpPing(location);
        } else if (settings.method == u"speed") {
            result.speedMbps = co_await speedProbe(location);
        } else if (!location.isUserProxy()) {
            result.latencyMs = co_await httpPing(location, settings);
        } else if (const auto exit = co_await exitProbe(location)) {
            result = *exit;
        }
    } catch (const std::exception&) {
        // A failed measurement is an absent value.
        result = {};
    }
    co_return result;
}

QCoro::Task<std::optional<int>> LatencyProbe::tcpPing(Location location)
{
    const auto endpoint = locationEndpoint(location);
    if (!endpoint)
        co_return std::nullopt;
    QTcpSocket socket;
    auto waiter = makeFirstOf(m_clock, m_options.limits.tcpConnect);
    // Both signals are attached before connecting, so an early failure is not missed.
    waiter->on(&socket, &QTcpSocket::connected, done);
    waiter->on(&socket, &QTcpSocket::errorOccurred, failed);
    QElapsedTimer watch;
    watch.start();
    socket.connectToHost(endpoint->first, quint16(endpoint->second));
    const int outcome = co_await waiter->wait();
    // Read before the socket is aborted, so closing is not counted. When the endpoint is a host
    // name, its lookup is part of the time.
    const qint64 elapsed = watch.elapsed();
    socket.abort();
    if (outcome != done)
        co_return std::nullopt;
    co_return int(elapsed);
}

QCoro::Task<std::optional<int>> LatencyProbe::icmpPing(Location location)
{
    const auto endpoint = locationEndpoint(location);
    // The address becomes an argument of an external tool, so one that does not pass the check
    // ends here, before a process is started.
    if (!endpoint || !isSafePingAddress(endpoint->first))
        co_return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    auto waiter = makeFirstOf(m_clock, m_options.limits.icmpTool);
    waiter->on(&process, &QProcess::finished, done);
    // A tool that cannot be started emits errorOccurred but never finished; without this line the
    // wait would last until the limit.
    waiter->on(&process, &QProcess::errorOccurred, failed);
    process.start(m_options.pingTool, icmpArguments(endpoint->first, m_options.limits.icmpWait));
    const int outcome = co_await waiter->wait();
    if (outcome != done) {
        // The process object must not be destroyed with its child still running, so the child is
        // killed and given up to a second to end. This wait blocks the thread.
        process.kill();
        process.waitForFinished(1000);
        co_return std::nullopt;
    }
    co_return parseIcmpMilliseconds(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

// Gives 0 when the configuration cannot be built or the core does not start; callers treat a
// handle below 1 as no core. The references must stay valid until the task ends, which holds when
// the caller awaits it with its own locals.
QCoro::Task<int> LatencyProbe::startProbeCore(const Location& location, const LocalEndpoint& endpoint)
{
    QString config;
    try {
        config = buildProbeConfig(location, endpoint);
    } catch (const std::exception&) {
        co_return 0;
    }
    try {
        co_return co_await m_core.start(std::move(config));
    } catch (const std::exception&) {
        co_return 0;
    }
}

QCoro::Task<bool> LatencyProbe::waitProbeReady(const Location& location, int port)
{
    QPointer self(this);
    // These values are read before the first suspension, because neither the members nor the probe
    // can be relied on after it.
    const bool balancers = location.hasBalancers();
    Clock* clock = m_clock;
    const Millis extra = m_options.limits.balancerWait;
    if (!co_await m_core.waitForPort(port) || !self)
        co_return false;
    if (balancers)
        co_await clock->sleep(extra);
    co_return bool(self);
}

// Starts a core on a free local port, times requests through it and stops it again. The inner
// block ends the run before the core it talks through is stopped.
QCoro::Task<std::optional<int>> LatencyProbe::httpPing(Location location, PingSettings settings)
{
    const LocalEndpoint endpoint = LocalEndpoint::randomFree();
    QPointer self(this);
    const int handle = co_await startProbeCore(location, endpoint);
    if (!self || handle < 1)
        co_return std::nullopt;
    std::optional<int> result;
    {
        ProbeRun run(ProbeProxy { endpoint.port(), endpoint.user(), endpoint.password() }, m_clock,
            m_options.transport);
        try {
            if (co_await waitProbeReady(location, endpoint.port()) && self) {
                // The whole of the samples within one limit: its end closes the run.
                auto limit = m_clock->createTimer();
                limit->setSingleShot(true);
                QObject::connect(limit.get(), &ClockTimer::timeout, &run, &ProbeRun::close);
                limit->start(m_options.limits.httpSamples);
                // Warm mode sends two requests and keeps the last, so the first one bears the cost
                // of opening the path: 180.4 and 62.6 ms give 63. Fewer samples than asked for
                // give no result.
                const int count = settings.warm ? 2 : 1;
                const QUrl target(settings.targetUrl);
                const QList<double> samples = co_await httpSamples(run, target, count);
                if (samples.size() >= count && !samples.isEmpty())
                    result = int(std::lround(samples.last()));
            }
        } catch (const std::exception&) {
            result.reset();
        }
        run.close();
    }
    // Placed after the try block so that it runs after success and failure alike; co_await is not
    // allowed inside a catch handler.
    if (self)
        co_await m_core.stop(handle);
    co_return result;
}

// Sends the requests one after another on a single connection. Connecting comes before the
// stopwatch, so it is in no sample. If the run closes midway, the list comes back short, which the
// caller must check.
QCoro::Task<QList<double>> LatencyProbe::httpSamples(ProbeRun& run, QUrl url, int count)
{
    // Always TLS, on the URL's own port or 443, whatever the scheme.
    ProbeServer server { url.host(), url.port(443), url.host(), false };
    if (server.host.isEmpty())
        throw ProbeError(QStringLiteral("no host"));
    QPointer<ProbeRun> guard(&run);
    const Millis requestLimit = m_options.limits.httpRequest;
    ProbeConnection* connection = co_await run.connect(server);
    QPointer<ProbeConnection> live(connection);
    HttpResponseReader reader(connection->stream(), run.clock());
    QString target = url.path(QUrl::FullyEncoded);
    // The request line needs a path: a URL with none and the query a=1 becomes "/?a=1".
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += u'?' + url.query(QUrl::FullyEncoded);
    const QByteArray request = (QStringLiteral("GET ") + target + QStringLiteral(" HTTP/1.1\r\nHost: ")
        + server.authority()
        + QStringLiteral("\r\nUser-Agent: vorn/1.0\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n"))
                                   .toLatin1();
    QList<double> samples;
    std::exception_ptr failure;
    try {
        for (int i = 0; i < count && guard && !guard->closed() && live; ++i) {
            QElapsedTimer watch;
            watch.start();
            live->send(request);
            co_await reader.awaitResponse(requestLimit);
            samples.append(double(watch.nsecsElapsed()) / 1e6);
        }
    } catch (...) {
        // Kept rather than thrown on at once, so that the connection is closed and the reader
        // cancelled before the caller sees the error.
        failure = std::current_exception();
    }
    if (live)
        live->close();
    reader.cancel();
    if (failure)
        std::rethrow_exception(failure);
    co_return samples;
}

QCoro::Task<QString> LatencyProbe::fetchTrace(ProbeHttpClient& client)
{
    const LatencyLimits& limits = m_options.limits;
    const QUrl trace(m_options.endpoints.traceUrl());
    const auto [status, body] = co_await client.fetchText(trace, limits.traceOpen, limits.traceHead, limits.traceBody);
    // Throwing keeps the body of an error page away from the country parser.
    if (status != 200)
        throw ProbeError(QStringLiteral("trace"));
    co_return body;
}

QCoro::Task<std::optional<PingResult>> LatencyProbe::exitProbe(Location location)
{
    // Named: g++ 12 destroys a temporary in a co_await expression twice.
    const std::function<QCoro::Task<PingResult>(ProbeHttpClient&)> probe
        = [this](ProbeHttpClient& client) -> QCoro::Task<PingResult> {
            co_await fetchTrace(client); // warms the path
            QElapsedTimer watch;
            watch.start();
            const QString body = co_await fetchTrace(client);
            PingResult result;
            result.latencyMs = int(watch.elapsed());
            result.exitCountry = parseTraceCountry(body);
            co_return result;
        };
    // The captured this lives in the closure, not in the inner coroutine's frame, so the named
    // function must stay alive until this await has finished.
    co_return co_await withProbeClient<PingResult>(std::move(location), probe);
}

QCoro::Task<std::optional<double>> LatencyProbe::speedProbe(Location location)
{
    const std::function<QCoro::Task<std::optional<double>>(ProbeHttpClient&)> download
        = [this](ProbeHttpClient& client) -> QCoro::Task<std::optional<double>> {
            const LatencyLimits limits = m_options.limits;
            const QUrl cdn(m_options.endpoints.cdnSpeedUrl());
            auto reply = co_await client.open("GET", cdn, limits.speedOpen, limits.speedHead);
            if (reply->status() != 200)
                co_return std::nullopt;
            QElapsedTimer watch;
            watch.start();
            qint64 bytes = 0;
            // The limit is handed to each chunk separately, so it bounds a pause between chunks,
            // not the whole download.
            while (const auto chunk = co_await reply->nextChunk(limits.speedChunkGap))
                bytes += chunk->size();
            const double seconds = double(watch.elapsed()) / 1000.0;
            // Elapsed time is in whole milliseconds, so a very short download can read as 0 and
            // would divide by zero.
            if (seconds == 0)
                co_return std::nullopt;
            // Bytes to megabits per second: 10,000,000 bytes in 4 s are 80,000,000 bits, or 20.
            co_return double(bytes) * 8 / seconds / 1'000'000;
        };
    const auto measured = co_await withProbeClient<std::optional<double>>(std::move(location), download);
    // The download's own optional sits inside the one from the client helper; both kinds of
    // absence become one empty value.
    co_return measured.value_or(std::nullopt);
}

} // namespace vorn
