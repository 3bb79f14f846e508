/*
 * Runs a speed test as one coroutine: it starts a probe core when a location is set, chooses a
 * server, measures latency, download and upload, and saves a record. runTest() drives the phases
 * and measureThroughput() times the two transfers, while a ticker refreshes the gauge. Control can
 * come back from a co_await after the user has stopped the test or the object is gone, so
 * m_generation, raised at each start and stop, tells a resumed run whether it is still the present
 * one. The texts for the screen are computed on demand from the same members, with changed() as
 * the signal to read them again.
 */
#include "measure/screens/speedtestengine.h"

#include "config/assembly.h"
#include "core/appcontroller.h"
#include "base/detached.h"
#include "base/locations.h"
#include "look/haptics.h"
#include "look/locationdisplay.h"
#include "look/toast.h"
#include "measure/engine/latencyprobe.h"
#include "measure/screens/speedtesthistory.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include <QQmlEngine>

#include <cmath>

namespace vorn {

namespace {

const QString kCoreFailed = QStringLiteral("Ядро для замера не запустилось");

QVariantList toList(const QList<double>& values)
{
    QVariantList list;
    list.reserve(values.size());
    for (double value : values)
        list.append(value);
    return list;
}

} // namespace

double speedGaugeFraction(double mbps)
{
    return std::clamp(std::sqrt(std::max(mbps, 0.0)) / std::sqrt(1000.0), 0.0, 1.0);
}

QString formatMbps(const std::optional<double>& mbps)
{
    if (!mbps)
        return QStringLiteral("—");
    // Rounds to tenths before formatting: 12.34 becomes 123.4, then 123, and shows as 12.3. From
    // 100 up the unrounded value is used, so 250.6 shows as 251.
    const double rounded = std::round(*mbps * 10) / 10;
    if (*mbps >= 100)
        return QString::number(*mbps, 'f', 0);
    return QString::number(rounded, 'f', 1);
}

double megabitsPerSecond(qint64 bytes, std::chrono::microseconds duration)
{
    const double seconds = double(duration.count()) / 1e6;
    // Bytes to megabits, then per second: 25,000,000 bytes in 2 s are 200 Mbit, so 100 Mbit/s.
    // Durations below a millisecond count as one, which keeps a zero duration from dividing by
    // zero.
    return double(bytes) * 8 / 1e6 / std::max(seconds, 0.001);
}

QCoro::Task<ProbeCoreInstance> startSpeedTestCore(LatencyProbe& probes, Location location)
{
    // The same endpoint goes into the config and into the returned proxy, so port, user and
    // password agree on both sides.
    const LocalEndpoint endpoint = LocalEndpoint::randomFree();
    const QString config = buildProbeConfig(location, endpoint); // a CoreConfigError passes on
    // The probe object can be destroyed while this coroutine is suspended; the guard then turns
    // null and has to be checked after each co_await before it is used again.
    QPointer<LatencyProbe> guard(&probes);
    int handle = 0;
    try {
        handle = co_await probes.probeCore().start(config);
    } catch (const std::exception&) {
        // An exception and a handle below 1 are treated alike: both end in the ProbeError below.
        handle = 0;
    }
    if (handle < 1 || !guard)
        throw ProbeError(kCoreFailed);
    // The port, not a fixed pause: a slow core must not look like a dead server.
    if (!co_await guard->probeCore().waitForPort(endpoint.port())) {
        // The core is running although its port never opened. The caller gets no handle from a
        // throw, so the core has to be stopped here.
        if (guard)
            co_await guard->probeCore().stop(handle);
        throw ProbeError(kCoreFailed);
    }
    co_return ProbeCoreInstance { handle, ProbeProxy { endpoint.port(), endpoint.user(), endpoint.password() } };
}

SpeedTestScreenState::SpeedTestScreenState(QObject* parent)
    : QObject(parent)
{
}

// A destructor can't await, so the core's stop runs on by itself with a copy of the handle.
// Closing the run first marks it as closed for whoever still looks at it.
SpeedTestScreenState::~SpeedTestScreenState()
{
    if (m_probeRun)
        m_probeRun->close();
    if (m_probe && m_controller) {
        const int handle = m_probe->handle;
        m_probe.reset();
        fireAndForget(m_controller->probes().probeCore().stop(handle), QStringLiteral("Ping"),
            QStringLiteral("speed test core stop"));
    }
}

void SpeedTestScreenState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // Without this, changes of the previous controller would still be passed on as changes of this
    // object.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // The selected location comes from the controller, so texts such as pillText() can change
    // without any setter here being called.
    if (m_controller)
        connect(m_controller, &AppController::changed, this, &SpeedTestScreenState::changed);
    Q_EMIT changed();
}

void SpeedTestScreenState::setLocationName(const QString& name)
{
    if (m_locationName == name)
        return;
    m_locationName = name;
    Q_EMIT changed();
}

QObject* SpeedTestScreenState::historyStore() const
{
    return m_controller ? m_controller->settings().store() : nullptr;
}

// Needs a controller, as there is no null check; runTest() leaves early without one.
Clock* SpeedTestScreenState::clock() const
{
    return m_controller->clock();
}

std::optional<Location> SpeedTestScreenState::location() const
{
    if (!m_controller)
        return std::nullopt;
    // A name that matches no location isn't an error: the selected location is used instead, just
    // as for an empty name.
    if (!m_locationName.isEmpty()) {
        if (auto found = m_controller->findAnyLocation(m_locationName))
            return found;
    }
    return m_controller->selectedLocation();
}

// These are the values QML sees in the phase property, so bindings may compare with them; the
// readable texts come from phaseLabelFor().
QString SpeedTestScreenState::phaseName() const
{
    switch (m_phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::ping:
        return QStringLiteral("ping");
    case Phase::download:
        return QStringLiteral("download");
    case Phase::upload:
        return QStringLiteral("upload");
    case Phase::done:
        return QStringLiteral("done");
    }
    return {};
}

QString SpeedTestScreenState::phaseLabel() const
{
    return phaseLabelFor(m_phase, m_searching);
}

QString SpeedTestScreenState::phaseLabelFor(Phase phase, bool searching)
{
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("Готов к замеру");
    case Phase::ping:
        return searching ? QStringLiteral("Ищем ближайший сервер") : QStringLiteral("Пинг");
    case Phase::download:
        return QStringLiteral("Скачивание");
    case Phase::upload:
        return QStringLiteral("Загрузка");
    case Phase::done:
        return QStringLiteral("Готово");
    }
    return {};
}

QString SpeedTestScreenState::gaugeText() const
{
    if (m_phase == Phase::idle)
        return QStringLiteral("0");
    // In this phase the gauge holds milliseconds, and 0 means that no latency is known yet.
    // unitText() has to split the phases in the same way, or number and unit won't match.
    if (m_phase == Phase::ping)
        return m_gauge > 0 ? QString::number(m_gauge, 'f', 0) : QStringLiteral("…");
    return formatMbps(m_gauge);
}

QString SpeedTestScreenState::unitText() const
{
    return m_phase == Phase::ping ? QStringLiteral("мс") : QStringLiteral("Мбит/с");
}

QString SpeedTestScreenState::buttonText() const
{
    if (inProgress())
        return QStringLiteral("Остановить");
    return m_phase == Phase::done ? QStringLiteral("Ещё раз") : QStringLiteral("Начать");
}

QString SpeedTestScreenState::noteText() const
{
    if (!m_serverLabel)
        return QStringLiteral("Замер на ближайших серверах Speedtest by Ookla, расходует около 100–300 МБ трафика.");
    return QStringLiteral("Сервер: ") + *m_serverLabel + QStringLiteral(". Замер расходует около 100–300 МБ трафика.");
}

QString SpeedTestScreenState::pillText() const
{
    if (const auto where = location())
        return locationRowTitle(*where) + QStringLiteral(" · без включения VPN");
    return QStringLiteral("Без VPN — обычный интернет");
}

QString SpeedTestScreenState::pingText() const
{
    return m_ping ? QString::number(*m_ping, 'f', 0) : QStringLiteral("—");
}

// The jitter is part of the unit text: 3.4 gives a "±3" after the unit.
QString SpeedTestScreenState::pingUnit() const
{
    return m_jitter ? QStringLiteral("мс · ±") + QString::number(*m_jitter, 'f', 0) : QStringLiteral("мс");
}

QVariantList SpeedTestScreenState::pingSampleList() const
{
    return toList(m_pingSamples);
}

QVariantList SpeedTestScreenState::downloadSampleList() const
{
    return toList(m_downloadSamples);
}

QVariantList SpeedTestScreenState::uploadSampleList() const
{
    return toList(m_uploadSamples);
}

void SpeedTestScreenState::toast(const QString& text)
{
    // A callback that was set takes precedence. Without one, and with no QML engine behind this
    // object, the message is dropped silently.
    if (m_toast) {
        m_toast(text);
    } else if (QQmlEngine* engine = qmlEngine(this)) {
        ToastHost::of(*engine)->show(text, SnackTone::error);
    }
}

void SpeedTestScreenState::haptic(bool confirm)
{
    if (m_haptics) {
        m_haptics(confirm);
    } else if (QQmlEngine* engine = qmlEngine(this)) {
        if (confirm)
            Haptics::of(*engine)->hapticConfirm();
        else
            Haptics::of(*engine)->hapticTap();
    }
}

void SpeedTestScreenState::toggle()
{
    if (!m_controller)
        return;
    if (inProgress()) {
        stop();
        return;
    }
    fireAndForget(runTest(), QStringLiteral("Ping"), QStringLiteral("speed test"));
}

// Ends the test from outside the coroutine. The run is closed and the core handed over for
// stopping at once, without waiting for runTest() to resume. Values measured so far stay until the
// next start.
void SpeedTestScreenState::stop()
{
    haptic(false);
    if (m_probeRun)
        m_probeRun->close();
    if (m_probe) {
        const int handle = m_probe->handle;
        m_probe.reset();
        if (m_controller)
            fireAndForget(m_controller->probes().probeCore().stop(handle), QStringLiteral("Ping"),
                QStringLiteral("speed test core stop"));
    }
    m_phase = Phase::idle;
    // Makes the suspended runTest() see that it is out of date, so it reports no error. If it is
    // still waiting for its core, m_probe was empty above, and runTest() stops that core itself
    // when it arrives.
    ++m_generation;
    Q_EMIT changed();
}

QCoro::Task<> SpeedTestScreenState::runTest()
{
    if (!m_controller || inProgress())
        co_return;
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    haptic(true);
    // Read once, so that selecting another location during the test changes neither the error text
    // nor the saved record.
    const std::optional<Location> where = location();

    m_ping.reset();
    m_jitter.reset();
    m_down.reset();
    m_up.reset();
    m_gauge = 0;
    // Kept in the coroutine frame and compared with the member after each wait. If the first test
    // has 1 and is stopped, the member becomes 2 and the first test no longer counts as current.
    const int generation = ++m_generation;
    m_pingSamples.clear();
    m_downloadSamples.clear();
    m_uploadSamples.clear();
    m_phase = Phase::ping;
    m_searching = true;
    m_serverLabel.reset();
    Q_EMIT changed();

    // self must come first: m_generation is a member and can't be read once the object is gone.
    const auto current = [&] { return self && controller && m_generation == generation; };
    ProbeRun* run = nullptr;
    // run is only dereferenced while this test is current. A later test replaces m_probeRun, but
    // has raised m_generation before that.
    const auto stopped = [&] { return !current() || !run || run->closed(); };
    try {
        std::optional<ProbeProxy> proxy;
        // Without a location no core is started and the proxy stays empty, which measures the
        // plain connection.
        if (where) {
            const ProbeCoreInstance core = co_await startSpeedTestCore(controller->probes(), *where);
            // The core isn't in m_probe yet, so neither stop() nor the destructor could know about
            // it. This is the one place that can stop it.
            if (!current()) {
                if (controller)
                    co_await controller->probes().probeCore().stop(core.handle);
                co_return;
            }
            m_probe = core;
            proxy = core.proxy;
        }
        m_probeRun.reset(new ProbeRun(proxy, clock(), {}, [](const QString& what, const QString& error) {
            speedTestLog(QStringLiteral("speedtest ") + what + QStringLiteral(" failed"), error);
        }));
        run = m_probeRun.get();
        QPointer<ProbeRun> runGuard(run);
        SpeedTestNet net(m_origins, m_limits);

        const ProbeServer server = co_await net.chooseServer(*run);
        // Leaves through the catch block below, which stays silent for a run that is closed or out
        // of date.
        if (stopped() || !runGuard)
            throw ProbeError(QStringLiteral("stopped"));
        m_searching = false;
        m_serverLabel = server.ookla ? QStringLiteral("Ookla · ") + server.label : QStringLiteral("Cloudflare");
        Q_EMIT changed();

        const QList<double> samples = co_await net.measureLatency(*run, server);
        if (stopped() || !runGuard)
            throw ProbeError(QStringLiteral("stopped"));
        // The order matters: jitter comes first, ping second.
        const auto [jitter, ping] = latencyStats(samples);
        m_ping = ping;
        m_jitter = jitter;
        m_gauge = ping;
        // The chart leaves out the first sample: 80, 20, 22 is drawn as 20, 22. A single sample
        // gives an empty chart.
        m_pingSamples = samples.size() > 1 ? samples.mid(1) : QList<double> {};
        Q_EMIT changed();

        // Named: g++ 12 destroys a temporary in a co_await expression twice.
        const std::function<QCoro::Task<>(qint64, OnBytes)> downloads
            = [&net, runGuard, server](qint64 deadline, OnBytes onBytes) -> QCoro::Task<> {
            // If the run is already gone, the phase simply ends without any bytes. net is captured
            // by reference and lives in this coroutine's frame, which both phases are awaited in.
            if (runGuard)
                co_await net.runDownloadWorkers(*runGuard, server, deadline, std::move(onBytes));
        };
        const std::function<QCoro::Task<>(qint64, OnBytes)> uploads
            = [&net, runGuard, server](qint64 deadline, OnBytes onBytes) -> QCoro::Task<> {
            if (runGuard)
                co_await net.runUploadWorkers(*runGuard, server, deadline, std::move(onBytes));
        };
        m_down = co_await measureThroughput(Phase::download, m_limits.download, &m_downloadSamples, downloads);
        if (stopped() || !runGuard)
            throw ProbeError(QStringLiteral("stopped"));
        Q_EMIT changed();
        m_up = co_await measureThroughput(Phase::upload, m_limits.upload, &m_uploadSamples, uploads);
        if (stopped() || !runGuard)
            throw ProbeError(QStringLiteral("stopped"));

        haptic(true);
        m_phase = Phase::done;
        // The upload was the last to move the gauge; the finished screen shows the download rate
        // again.
        m_gauge = m_down.value_or(0);
        Q_EMIT changed();

        // Reached only after both transfers, so stopped and failed tests leave no record.
        SpeedTestRecord record;
        if (where) {
            record.serverId = where->name();
            record.serverName = locationRowTitle(*where);
        } else {
            record.serverName = QStringLiteral("Без VPN");
        }
        record.at = clock()->now().toLocalTime();
        record.ping = m_ping;
        record.jitter = m_jitter;
        record.down = m_down;
        record.up = m_up;
        record.testServer = m_serverLabel;
        saveSpeedTestRecord(*controller->settings().store(), record);
    } catch (const std::exception& error) {
        if (current() && !(run && run->closed()))
            fail(error, where, generation);
    }
    // C++ forbids co_await inside a catch handler, so the cleanup comes after it and serves
    // success and failure alike.
    if (self)
        co_await release(generation);
}

// Puts the screen back to idle and tells the user. Results measured before the failure, such as
// the ping, are kept.
void SpeedTestScreenState::fail(const std::exception& error, const std::optional<Location>& where, int generation)
{
    speedTestLog(QStringLiteral("speedtest failed"), QString::fromUtf8(error.what()));
    if (m_generation != generation)
        return;
    const bool noRunYet = !m_probeRun;
    m_phase = Phase::idle;
    m_searching = false;
    Q_EMIT changed();
    if (where && noRunYet)
        toast(QStringLiteral("Не удалось подключиться к серверу ") + locationRowTitle(*where));
    else
        toast(QStringLiteral("Не удалось провести тест — проверь подключение"));
}

QCoro::Task<> SpeedTestScreenState::release(int generation)
{
    if (m_generation == generation && m_probeRun)
        m_probeRun->close();
    // With another generation, stop() has already taken the core, or m_probe belongs to a newer
    // test whose core must keep running.
    if (m_generation != generation || !m_probe || !m_controller)
        co_return;
    const int handle = m_probe->handle;
    m_probe.reset();
    co_await m_controller->probes().probeCore().stop(handle);
}

QCoro::Task<double> SpeedTestScreenState::measureThroughput(Phase phase, Millis duration, QList<double>* samples,
    std::function<QCoro::Task<>(qint64 deadline, OnBytes onBytes)> startWorkers)
{
    QPointer self(this);
    Clock* clock = this->clock();
    m_phase = phase;
    m_gauge = 0;
    Q_EMIT changed();

    struct Counters {
        qint64 start = 0;
        qint64 total = 0;
        qint64 afterWarmUp = 0;
        QList<std::pair<qint64, qint64>> window;
    };
    // Shared between this coroutine, the ticker and the byte callback, so the counters live as
    // long as any copy of the callback does.
    auto counters = std::make_shared<Counters>();
    counters->start = clock->nowMs();
    // A point on the clock, not a length: a start at 5000 ms with 10,000 ms to run gives 15,000.
    const qint64 deadline = counters->start + duration.count();
    const Millis window = m_limits.window;
    const Millis warmUp = m_limits.warmUp;

    auto ticker = clock->createTimer();
    connect(ticker.get(), &ClockTimer::timeout, this, [this, counters, clock, window, samples] {
        const qint64 now = clock->nowMs();
        // Entries are appended in order of time, so the outdated ones are all at the front.
        while (!counters->window.isEmpty() && counters->window.first().first < now - window.count())
            counters->window.removeFirst();
        qint64 sum = 0;
        for (const auto& entry : std::as_const(counters->window))
            sum += entry.second;
        // These are the megabits that arrived within the window, which equals Mbit/s when the
        // window is one second long: 12,500,000 bytes show as 100.
        m_gauge = double(sum) * 8 / 1e6;
        samples->append(m_gauge);
        Q_EMIT changed();
    });
    ticker->start(m_limits.tick);
    const OnBytes onBytes = [counters, clock, warmUp](qint64 n) {
        const qint64 now = clock->nowMs();
        counters->total += n;
        // The bytes of the warm-up are in total but not here, so a slow start doesn't pull the
        // result down.
        if (now - counters->start > warmUp.count())
            counters->afterWarmUp += n;
        counters->window.append({ now, n });
    };
    std::exception_ptr failure;
    try {
        co_await startWorkers(deadline, onBytes);
    } catch (...) {
        // Held back so that the ticker is stopped on both ways out, before the error travels on to
        // runTest().
        failure = std::current_exception();
    }
    ticker->stop();
    if (failure)
        std::rethrow_exception(failure);
    // Taken after the workers have returned, so time they spend past the deadline counts too.
    const qint64 elapsed = clock->nowMs() - counters->start;
    const qint64 warm = elapsed - warmUp.count();
    // With 10,000 ms elapsed and a warm-up of 2,000, the bytes after it are divided by 8 s:
    // 100,000,000 bytes give 100 Mbit/s. If the transfer ended within the warm-up or nothing
    // arrived after it, the average over the whole time is used instead.
    if (warm >= 1 && counters->afterWarmUp != 0)
        co_return megabitsPerSecond(counters->afterWarmUp, std::chrono::milliseconds(warm));
    co_return megabitsPerSecond(counters->total, std::chrono::milliseconds(elapsed));
}

} // namespace vorn
