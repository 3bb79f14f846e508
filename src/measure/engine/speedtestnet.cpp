/*
 * Runs the network side of a speed test: it picks a server, samples its latency and moves data in
 * both directions until a deadline. chooseServer takes the first listed servers, scores them in
 * parallel through probeScore and falls back to the CDN endpoint when that gives nothing usable.
 * The ookla flag of the chosen server then decides which paths the URL builders return. Bytes are
 * not summed here: the workers hand them to the caller's onBytes as they move. A ProbeRun can
 * close or vanish during any co_await, so the coroutines hold it in a QPointer and test that
 * before using the run again.
 */
#include "measure/engine/speedtestnet.h"

#include "base/helperclient.h"
#include "measure/engine/pingrules.h"
#include "platform/outsidejson.h"
#include "service/httpclient.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace vorn {

namespace {

constexpr Millis kNoHeadLimit = 24h; // the client's own time-outs apply

// The upload body: the shared block kUploadBlocks times, read as needed.
class UploadBody final : public QIODevice {
public:
    explicit UploadBody(QObject* parent = nullptr)
        : QIODevice(parent)
    {
        open(QIODevice::ReadOnly);
    }
    // Random access matters here: for a sequential device QIODevice reports pos() as 0, and
    // readData works out its place from pos().
    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(kUploadBlockSize) * kUploadBlocks; }

protected:
    // Copies in pieces that stop at block borders. At position 65,000 with 1,000 bytes wanted, the
    // first piece is 536 bytes up to the end of the block, the second 464 bytes from the block's
    // start. At the end of the body it returns -1, which tells the reader there is no more.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 left = size() - pos();
        if (left <= 0)
            return -1;
        const QByteArray& block = uploadPayload();
        qint64 done = 0;
        qint64 at = pos();
        const qint64 wanted = std::min(maxSize, left);
        while (done < wanted) {
            const qint64 offset = at % kUploadBlockSize;
            const qint64 n = std::min(wanted - done, kUploadBlockSize - offset);
            std::memcpy(data + done, block.constData() + offset, size_t(n));
            done += n;
            at += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// A task nobody awaits; it frees itself when done.
struct Detach {
    struct promise_type {
        Detach get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
};

// Shared by chooseServer and its detached probes through a shared_ptr, so a probe that ends after
// the wait has run out still writes into live memory. The probe that brings pending to 0 settles
// allDone.
struct ProbeScores {
    QList<double> scores;
    int pending = 0;
    std::unique_ptr<FirstOf, LaterDeleter> allDone;
};

} // namespace

void speedTestLog(const QString& message, const QString& error)
{
    qDebug().noquote() << QStringLiteral("speedtest: ") + message + u' ' + error;
}

const QByteArray& uploadPayload()
{
    // Built on the first call and kept for the life of the process. The digits run 0, 7, 4, 1, 8,
    // 5, 2, 9, 6, 3 and then repeat.
    static const QByteArray block = [] {
        QByteArray bytes(kUploadBlockSize, '0');
        for (int j = 0; j < kUploadBlockSize; ++j)
            bytes[j] = char('0' + (7 * j) % 10);
        return bytes;
    }();
    return block;
}

ProbeHttpOptions speedTestClientOptions(const SpeedTestLimits& limits)
{
    ProbeHttpOptions options;
    options.connectTimeout = limits.clientConnect;
    options.idleTimeout = limits.clientIdle;
    options.userAgent = QByteArray(kSpeedTestUserAgent);
    return options;
}

// The false at the end clears the ookla flag, which sends latencyPath, downloadUrl and uploadUrl
// to the CDN's own paths.
ProbeServer fallbackSpeedServer(const SpeedTestOrigins& origins)
{
    return ProbeServer { origins.cdnHost, origins.cdnPort, QStringLiteral("Cloudflare"), false };
}

// Malformed UTF-8 or JSON throws, while valid JSON that is not an array gives an empty list.
// chooseServer ends at the fallback in both cases.
QList<ProbeServer> parseSpeedTestServers(const QByteArray& body)
{
    const auto text = decodeUtf8Strict(body);
    if (!text)
        throw ProbeError(QStringLiteral("servers: malformed UTF-8"));
    const auto list = parseOutsideJson(text->toStdString());
    if (!list)
        throw ProbeError(QStringLiteral("servers: not JSON"));
    QList<ProbeServer> servers;
    if (!list->is_array())
        return servers;
    // A missing key or a value that is not a string gives an empty text, so an odd element loses
    // part of its label instead of throwing.
    const auto field = [](const nlohmann::ordered_json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed()
                                                     : QString();
    };
    for (const auto& element : *list) {
        if (!element.is_object() || !element.contains("host") || !element["host"].is_string())
            continue;
        const QStringList parts = QString::fromStdString(element["host"].get<std::string>()).split(u':');
        bool ok = false;
        // ok stays false when the port is absent or not a number, and the server then gets 8080
        // below. A number out of range is treated differently: "host:70000" parses, so that server
        // is dropped.
        const int port = parts.size() > 1 ? parts.at(1).toInt(&ok) : 0;
        // The host goes into the URLs as it is: only a plain name or address,
        // never user information or a path, and only a port a URL can carry.
        if (!isSafePingAddress(parts.at(0)) || (ok && (port < 1 || port > 65535)))
            continue;
        QStringList label;
        for (const QString& piece : { field(element, "sponsor"), field(element, "name") }) {
            if (!piece.isEmpty())
                label.append(piece);
        }
        servers.append(ProbeServer { parts.at(0), ok ? port : 8080, label.join(QStringLiteral(" · ")), true });
    }
    return servers;
}

// The first sample is dropped when there are more than two, since it can carry the cost of a cold
// start. Ping is the median, the upper one for an even count; jitter is the mean step between
// neighbours. Samples 90, 20, 24, 22 lose the 90, giving ping 22 and jitter (4 + 2) / 2 = 3,
// returned as { 3, 22 }.
std::pair<double, double> latencyStats(QList<double> samples)
{
    if (samples.size() > 2)
        samples.removeFirst();
    if (samples.isEmpty())
        return { 0, 0 };
    // Sorting is done on a copy because jitter needs the samples in the order they were measured.
    QList<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double ping = sorted.at(sorted.size() / 2);
    double jitter = 0;
    for (qsizetype j = 1; j < samples.size(); ++j)
        jitter += std::abs(samples.at(j) - samples.at(j - 1));
    if (samples.size() > 1)
        jitter /= double(samples.size() - 1);
    return { jitter, ping };
}

// Wall time from the system, not from the run's Clock, so a replaced clock does not affect these
// values.
qint64 epochMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString SpeedTestNet::latencyPath(const ProbeServer& server, int index) const
{
    if (server.ookla)
        return QStringLiteral("/speedtest/latency.txt?r=%1%2").arg(index).arg(epochMicros());
    // Zero bytes are requested, so the time measured is the round trip and not a transfer.
    return QStringLiteral("/__down?bytes=0&r=%1").arg(index);
}

QUrl SpeedTestNet::downloadUrl(const ProbeServer& server, bool alternative, int index) const
{
    const QString base = QStringLiteral("https://") + server.authority();
    // The index follows the time so that parallel workers asking within the same microsecond still
    // get different URLs.
    const QString stamp = QString::number(epochMicros()) + QString::number(index);
    // Tested before alternative, which therefore has no effect for the CDN endpoint.
    if (!server.ookla)
        return QUrl(base + QStringLiteral("/__down?bytes=25000000"));
    if (alternative)
        return QUrl(base + QStringLiteral("/speedtest/random4000x4000.jpg?r=") + stamp);
    return QUrl(base + QStringLiteral("/download?nocache=") + stamp + QStringLiteral("&size=25000000"));
}

QUrl SpeedTestNet::uploadUrl(const ProbeServer& server, bool alternative, int index) const
{
    const QString base = QStringLiteral("https://") + server.authority();
    const QString stamp = QString::number(epochMicros()) + QString::number(index);
    if (!server.ookla)
        return QUrl(base + QStringLiteral("/__up"));
    if (alternative)
        return QUrl(base + QStringLiteral("/speedtest/upload.php?r=") + stamp);
    return QUrl(base + QStringLiteral("/upload?nocache=") + stamp);
}

QCoro::Task<QList<ProbeServer>> SpeedTestNet::fetchServers(ProbeRun& run)
{
    Clock* clock = run.clock();
    // One budget for the whole fetch: each step is given what remains when it starts. If 9 of the
    // 12 s have gone when the body is read, that read gets 3 s. The floor of 1 ms keeps a spent
    // budget from becoming a zero or negative limit.
    const qint64 end = clock->nowMs() + m_limits.serverList.count();
    const auto left = [clock, end] { return Millis(std::max<qint64>(end - clock->nowMs(), 1)); };
    ProbeHttpClient* client = run.newHttpClient(speedTestClientOptions(m_limits));
    QPointer<ProbeHttpClient> live(client);
    const QUrl list(m_origins.service + QStringLiteral("/api/js/servers?engine=js&limit=8&https_functional=true"));
    auto reply = co_await client->open("GET", list, left(), left());
    if (reply->status() != 200)
        throw ProbeError(QStringLiteral("servers %1").arg(reply->status()));
    const QByteArray body = co_await reply->readAll(left());
    co_return parseSpeedTestServers(body);
}

// Lower is better, and infinity means unusable. The first of the three samples includes setting up
// the connection and is dropped; of the two left, index 1 is the slower one. Samples 80, 30, 34
// score 34.
QCoro::Task<double> SpeedTestNet::probeScore(ProbeRun& run, ProbeServer server)
{
    QList<double> samples;
    try {
        samples = co_await httpLatencySamples(run, server, 3);
    } catch (const std::exception& error) {
        speedTestLog(QStringLiteral("speedtest probe ") + server.authority() + QStringLiteral(" failed"),
            QString::fromUtf8(error.what()));
        co_return std::numeric_limits<double>::infinity();
    }
    if (!samples.isEmpty())
        samples.removeFirst();
    if (samples.isEmpty())
        co_return std::numeric_limits<double>::infinity();
    std::sort(samples.begin(), samples.end());
    co_return samples.at(samples.size() / 2);
}

QCoro::Task<ProbeServer> SpeedTestNet::chooseServer(ProbeRun& run)
{
    const ProbeServer fallback = fallbackSpeedServer(m_origins);
    QList<ProbeServer> servers;
    try {
        servers = (co_await fetchServers(run)).mid(0, 4);
    } catch (const std::exception& error) {
        speedTestLog(QStringLiteral("speedtest: Ookla servers unavailable, using Cloudflare"),
            QString::fromUtf8(error.what()));
        co_return fallback;
    }
    if (servers.isEmpty())
        co_return fallback;

    // All probed at once; the wait for them all is limited.
    auto state = std::make_shared<ProbeScores>();
    state->scores = QList<double>(servers.size(), std::numeric_limits<double>::infinity());
    // Set to the full count before any probe starts, so one that finishes early cannot settle the
    // wait while others have yet to begin.
    state->pending = int(servers.size());
    state->allDone = makeFirstOf(run.clock(), m_limits.serverProbes);
    QPointer<ProbeRun> guard(&run);
    // The probes may outlive this call when the wait runs out: they keep
    // their own copy of the settings.
    const auto net = std::make_shared<SpeedTestNet>(*this);
    for (qsizetype i = 0; i < servers.size(); ++i) {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda at the first suspension.
        [](std::shared_ptr<SpeedTestNet> net, QPointer<ProbeRun> guard, ProbeServer server,
            std::shared_ptr<ProbeScores> state, qsizetype index) -> Detach {
            double score = std::numeric_limits<double>::infinity();
            // With the run gone the score stays infinite, but the countdown below still happens.
            if (guard)
                score = co_await net->probeScore(*guard, server);
            state->scores[index] = score;
            if (--state->pending == 0)
                state->allDone->settle(1);
        }(net, guard, servers.at(i), state, i);
    }
    // Anything but 1 means the time limit came first. Scores already in are then ignored too.
    if (co_await state->allDone->wait() != 1) {
        speedTestLog(QStringLiteral("speedtest: Ookla servers unavailable, using Cloudflare"),
            QStringLiteral("probes timed out"));
        co_return fallback;
    }
    qsizetype best = 0;
    for (qsizetype i = 1; i < servers.size(); ++i) {
        // The strict comparison lets the earlier server win a tie: infinity, 40, 40 picks index 1.
        if (state->scores.at(i) < state->scores.at(best))
            best = i;
    }
    co_return std::isfinite(state->scores.at(best)) ? servers.at(best) : fallback;
}

QCoro::Task<QList<double>> SpeedTestNet::measureLatency(ProbeRun& run, ProbeServer server)
{
    try {
        co_return co_await tunnelLatencySamples(run, server);
    } catch (const std::exception& error) {
        // Only logged here, because co_await is not allowed inside a catch block; the fallback
        // follows after it. A failure of that second method reaches the caller.
        speedTestLog(QStringLiteral("speedtest: tunnel latency failed, falling back"), QString::fromUtf8(error.what()));
    }
    co_return co_await httpLatencySamples(run, server, 6);
}

QCoro::Task<QList<double>> SpeedTestNet::tunnelLatencySamples(ProbeRun& run, ProbeServer server)
{
    // The whole measurement within its limit: the limit closes the connection.
    QPointer<ProbeRun> guard(&run);
    Clock* clock = run.clock();
    auto limit = clock->createTimer();
    limit->setSingleShot(true);
    // Both values are shared with the timer's callback, which may fire while the connection is
    // still being made. There is nothing to close at that moment, so the flag is what reports the
    // expiry once connect returns.
    auto expired = std::make_shared<bool>(false);
    auto connection = std::make_shared<QPointer<ProbeConnection>>();
    QObject::connect(limit.get(), &ClockTimer::timeout, [expired, connection] {
        *expired = true;
        if (*connection)
            (*connection)->close();
    });
    limit->start(m_limits.tunnelLatency);
    *connection = co_await run.connect(server);
    if (*expired || !guard)
        throw ProbeError(QStringLiteral("latency timed out"));
    HttpResponseReader reader((*connection)->stream(), clock);
    QList<double> samples;
    std::exception_ptr failure;
    try {
        // Up to ten requests, one at a time on the same connection. If the run closes between two
        // of them the loop just ends, and the samples so far are returned.
        for (int i = 0; i < 10 && guard && !guard->closed() && *connection; ++i) {
            const QByteArray request = (QStringLiteral("GET ") + latencyPath(server, i)
                + QStringLiteral(" HTTP/1.1\r\nHost: ") + server.authority() + QStringLiteral("\r\nUser-Agent: ")
                + QString::fromLatin1(kSpeedTestUserAgent)
                + QStringLiteral("\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n"))
                                           .toLatin1();
            // Started after the request text is built, so only sending and waiting for the
            // response are timed.
            QElapsedTimer watch;
            watch.start();
            (*connection)->send(request);
            co_await reader.awaitResponse(m_limits.latencyRequest);
            samples.append(double(watch.nsecsElapsed()) / 1e6);
        }
    } catch (...) {
        // Kept for later so that the timer, connection and reader are wound up in the same way
        // after success and failure. Rethrowing it discards the samples taken.
        failure = std::current_exception();
    }
    limit->stop();
    if (*connection)
        (*connection)->close();
    reader.cancel();
    if (failure)
        std::rethrow_exception(failure);
    co_return samples;
}

QCoro::Task<QList<double>> SpeedTestNet::httpLatencySamples(ProbeRun& run, ProbeServer server, int count)
{
    QPointer<ProbeRun> guard(&run);
    ProbeHttpClient* client = run.newHttpClient(speedTestClientOptions(m_limits));
    QPointer<ProbeHttpClient> live(client);
    const Millis limit = m_limits.latencyRequest;
    QList<double> samples;
    for (int i = 0; i < count && guard && !guard->closed() && live; ++i) {
        QElapsedTimer watch;
        watch.start();
        const QUrl url(QStringLiteral("https://") + server.authority() + latencyPath(server, i));
        // The time covers the request and reading its whole body. One status of 400 or more fails
        // the entire measurement, not just this sample.
        auto reply = co_await live->open("GET", url, limit, limit);
        co_await reply->readAll(limit);
        const double ms = double(watch.nsecsElapsed()) / 1e6;
        if (reply->status() > 399)
            throw ProbeError(QStringLiteral("latency %1").arg(reply->status()));
        samples.append(ms);
    }
    co_return samples;
}

// Ends one failed stream without disturbing its siblings. The error is logged only while the run
// is open, as the run may be closed or gone by the time the worker stops.
QCoro::Task<> SpeedTestNet::runGuardedWorker(ProbeRun& run, QCoro::Task<> worker)
{
    QPointer<ProbeRun> guard(&run);
    try {
        co_await std::move(worker);
    } catch (const std::exception& error) {
        if (guard && !guard->closed() && guard->log())
            guard->log()(QStringLiteral("stream"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> SpeedTestNet::runDownloadWorkers(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes)
{
    std::vector<QCoro::Task<>> workers;
    // QCoro tasks start when they are called, so this loop sets all four going in parallel. The
    // second loop only waits, and takes as long as the slowest worker.
    for (int i = 0; i < 4; ++i)
        workers.push_back(runGuardedWorker(run, downloadWorker(run, server, deadline, onBytes, i)));
    for (auto& worker : workers)
        co_await std::move(worker);
}

QCoro::Task<> SpeedTestNet::runUploadWorkers(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes)
{
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < 3; ++i)
        workers.push_back(runGuardedWorker(run, uploadWorker(run, server, deadline, onBytes, i)));
    for (auto& worker : workers)
        co_await std::move(worker);
}

QCoro::Task<> SpeedTestNet::downloadWorker(
    ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes, int index)
{
    QPointer<ProbeRun> guard(&run);
    Clock* clock = run.clock();
    QPointer<ProbeHttpClient> client = run.newHttpClient(speedTestClientOptions(m_limits));
    bool alternative = false;
    const auto running = [&] { return guard && !guard->closed() && client && clock->nowMs() < deadline; };
    // A download that completes before the deadline is followed by another, so the stream stays
    // busy for the whole period.
    while (running()) {
        const QUrl url = downloadUrl(server, alternative, index);
        auto reply = co_await client->open("GET", url, m_limits.clientConnect, kNoHeadLimit);
        // The first 404 on the main path switches this worker to the alternative path for all its
        // later requests. Each worker finds this out for itself.
        if (server.ookla && !alternative && reply->status() == 404) {
            co_await reply->readAll(m_limits.clientIdle);
            alternative = true;
            continue;
        }
        while (const auto chunk = co_await reply->nextChunk(kNoHeadLimit)) {
            // Counted before the deadline check, so the chunk that arrives as time runs out is
            // still reported.
            onBytes(chunk->size());
            if (!guard || guard->closed() || clock->nowMs() > deadline)
                break;
        }
        reply->abort();
    }
}

QCoro::Task<> SpeedTestNet::uploadWorker(ProbeRun& run, ProbeServer server, qint64 deadline, OnBytes onBytes, int index)
{
    QPointer<ProbeRun> guard(&run);
    Clock* clock = run.clock();
    QPointer<ProbeHttpClient> client = run.newHttpClient(speedTestClientOptions(m_limits));
    bool alternative = false;
    // Leaves out the deadline, which the inner loop compares with the same reading of the clock
    // that it uses for the remaining wait.
    const auto closed = [&] { return !guard || guard->closed() || !client; };
    while (!closed() && clock->nowMs() < deadline) {
        // The reply is returned without waiting for a response, so the loop below can follow the
        // body while it is being sent. The Content-Length equals UploadBody::size().
        auto reply = client->start("POST", uploadUrl(server, alternative, index),
            { { "Content-Type", "application/octet-stream" },
                { "Content-Length", QByteArray::number(qint64(kUploadBlockSize) * kUploadBlocks) } },
            new UploadBody);
        // Each block counts once the connection has taken it.
        qint64 counted = 0;
        while (!reply->isFinished()) {
            const qint64 now = clock->nowMs();
            if (closed() || now > deadline) {
                reply->abort();
                co_return;
            }
            // Wakes on progress, or at the deadline at the latest, so a stalled connection cannot
            // hold the worker beyond it.
            co_await reply->awaitProgress(Millis(std::max<qint64>(deadline - now, 1)));
            // Rounded down to whole blocks: 200,000 bytes sent are 3 blocks. If 1 was counted
            // before, onBytes is called twice more. The cap keeps the count within one body.
            const qint64 blocks = std::min<qint64>(reply->bytesSent() / kUploadBlockSize, kUploadBlocks);
            for (; counted < blocks; ++counted)
                onBytes(kUploadBlockSize);
        }
        // Ends this worker; runGuardedWorker catches the error and the other uploads go on.
        if (!reply->error().isEmpty())
            throw ProbeError(reply->error());
        if (server.ookla && reply->status() == 404)
            alternative = true;
    }
}

} // namespace vorn
