/*
 * Checks the speed test from its small calculations up to whole runs. Rates, texts, statistics,
 * server list parsing and the stored history are fed fixed input, and the throughput phase runs on
 * a fake clock. The whole runs use real time and talk to a local speed test service, some of them
 * through a SOCKS peer and a probe core, then compare the screen state, the toasts and the saved
 * record. The history's revision counter is shared by the process, so it is compared with a value
 * read beforehand.
 */
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "measure/engine/latencyprobe.h"
#include "measure/screens/speedtestengine.h"
#include "measure/screens/speedtesthistory.h"
#include "measure/engine/speedtestnet.h"
#include "peers/eventwait.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/measurefixture.h"
#include "peers/probepeer.h"
#include "peers/speedtestpeer.h"
#include "peers/standincore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace vorn;

namespace {

using RealController = test::MeasureController;

// The minute must stay within 0 to 59 to give a valid time. The 250 ms part shows whether
// fractions survive storage, and the fields left unset show how missing values are written.
SpeedTestRecord record(const QString& name, int minute)
{
    SpeedTestRecord r;
    r.serverId = name;
    r.serverName = name;
    r.at = QDateTime(QDate(2026, 3, 3), QTime(18, minute, 0, 250), Qt::UTC);
    r.ping = 23.6;
    r.down = 150.26;
    r.testServer = QStringLiteral("Cloudflare");
    return r;
}

} // namespace

class TestSpeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test function. The authority has to be ready and
    // trusted by then, because the local services are built from it.
    void initTestCase()
    {
        QVERIFY2(m_authority.isReady(), qPrintable(m_authority.problem()));
        m_authority.trustForProcess();
    }

    void gaugeFraction_data()
    {
        QTest::addColumn<double>("mbps");
        QTest::addColumn<double>("fraction");
        // The scale is not linear: 10 sits at a tenth and 250 already at the middle, while 1000
        // fills the gauge. Values outside the range are clamped, so 4000 gives 1 and -5 gives 0.
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("10") << 10.0 << 0.1;
        QTest::newRow("250") << 250.0 << 0.5;
        QTest::newRow("1000") << 1000.0 << 1.0;
        QTest::newRow("4000") << 4000.0 << 1.0;
        QTest::newRow("-5") << -5.0 << 0.0;
    }
    void gaugeFraction()
    {
        QFETCH(double, mbps);
        QFETCH(double, fraction);
        QVERIFY(qAbs(speedGaugeFraction(mbps) - fraction) < 1e-9);
    }

    void mbpsTexts_data()
    {
        QTest::addColumn<QVariant>("mbps");
        QTest::addColumn<QString>("text");
        // One decimal below 100, none from 100 on. The choice looks at the value before rounding,
        // which is why 99.96 becomes "100.0" and not "100".
        QTest::newRow("99.94") << QVariant(99.94) << "99.9";
        QTest::newRow("99.96") << QVariant(99.96) << "100.0";
        QTest::newRow("100") << QVariant(100.0) << "100";
        QTest::newRow("100.4") << QVariant(100.4) << "100";
        QTest::newRow("none") << QVariant() << "—";
    }
    void mbpsTexts()
    {
        QFETCH(QVariant, mbps);
        QFETCH(QString, text);
        // An invalid QVariant in the table stands for a missing rate, which is shown as a dash and
        // not as zero.
        QCOMPARE(formatMbps(mbps.isValid() ? std::optional<double>(mbps.toDouble()) : std::nullopt), text);
    }

    void phaseTexts_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("label");
        using P = SpeedTestScreenState::Phase;
        // The phase is passed as an int and cast back in the test. The ping phase has two labels:
        // the searching flag tells the search for a server from the measurement itself.
        QTest::newRow("idle") << int(P::idle) << false << "Готов к замеру";
        QTest::newRow("searching") << int(P::ping) << true << "Ищем ближайший сервер";
        QTest::newRow("ping") << int(P::ping) << false << "Пинг";
        QTest::newRow("download") << int(P::download) << false << "Скачивание";
        QTest::newRow("upload") << int(P::upload) << false << "Загрузка";
        QTest::newRow("done") << int(P::done) << false << "Готово";
    }
    void phaseTexts()
    {
        QFETCH(int, phase);
        QFETCH(bool, searching);
        QFETCH(QString, label);
        QCOMPARE(SpeedTestScreenState::phaseLabelFor(SpeedTestScreenState::Phase(phase), searching), label);
    }

    void rates()
    {
        // 12,500,000 bytes are 100,000,000 bits; over 10 s that is 10 million bits per second.
        QCOMPARE(megabitsPerSecond(12'500'000, std::chrono::seconds(10)), 10.0);
        // A duration of zero must not divide by zero. The 8,000 bits give 8.0, the rate they would
        // have over one millisecond.
        QCOMPARE(megabitsPerSecond(1'000, std::chrono::microseconds(0)), 8.0);
    }

    // The phase's rate leaves out its first 1.2 s when anything came later;
    // the gauge is the last second's bytes at each 200 ms tick.
    void throughputRules_data()
    {
        QTest::addColumn<QList<int>>("arrivals"); // ms after the start, 1,000,000 bytes each
        QTest::addColumn<int>("endMs");
        QTest::addColumn<double>("mbps");
        // Nothing came after 1.2 s, so all 16 megabits count over the full 10 s: 1.6.
        QTest::newRow("all in the warm-up: whole phase") << QList<int> { 100, 200 } << 10000 << 1.6;
        // The arrival at 100 ms is left out together with the warm-up: 16 megabits over 4.2 - 1.2
        // = 3 s, about 5.33. The phase also ends here before its 10 s limit, because the worker
        // returns at 4.2 s.
        QTest::newRow("after the warm-up only") << QList<int> { 100, 2000, 3000 } << 4200 << (2 * 8.0 / 3.0);
        QTest::newRow("nothing") << QList<int> {} << 10000 << 0.0;
    }
    void throughputRules()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(int, endMs);
        QFETCH(double, mbps);
        test::ControllerFixture fixture;
        AppController& controller = fixture.make();
        FakeClock& clock = fixture.clock();
        SpeedTestScreenState state;
        state.setController(&controller);
        QList<double> samples;
        // No rate is negative, so -1 means that the phase has not finished; the loop below stops
        // on the first real result.
        double result = -1;
        // The arrivals are times from the start, so each sleep covers the difference to the one
        // before. For 100, 2000 and 3000 with the end at 4200 the sleeps are 100, 1900, 1000 and
        // 1200 ms.
        const std::function<QCoro::Task<>(qint64, OnBytes)> workers = [&](qint64, OnBytes onBytes) -> QCoro::Task<> {
            int at = 0;
            for (int arrival : arrivals) {
                co_await clock.sleep(Millis(arrival - at));
                at = arrival;
                onBytes(1'000'000);
            }
            co_await clock.sleep(Millis(endMs - at));
        };
        // The lambda outlives its coroutine, which refers to it.
        const auto runningBody = [&]() -> QCoro::Task<> {
            result = co_await state.measureThroughput(SpeedTestScreenState::Phase::download, 10s, &samples, workers);
        };
        auto running = runningBody();
        // The phase must be set before the first suspension, so it can be seen without moving the
        // clock.
        QCOMPARE(state.phase(), SpeedTestScreenState::Phase::download);
        // Steps of 50 ms divide all arrivals, ticks and ends in the table, so each falls exactly
        // on a step. A phase that runs past its end leaves the result at -1 and fails the
        // comparison.
        for (int t = 0; t < endMs && result < 0; t += 50)
            clock.advance(50ms);
        QVERIFY(qAbs(result - mbps) < 1e-9);
        // One sample per 200 ms tick, the last one included: 50 for 10 s, 21 for 4.2 s.
        QCOMPARE(samples.size(), endMs / 200);
        if (arrivals == QList<int> { 100, 200 }) {
            // Sample n is taken at (n + 1) * 200 ms, so this one is at 400 ms. The sum is divided
            // by a full second even this early: 2,000,000 bytes give 16.
            QCOMPARE(samples.at(1), 16.0); // both within the last second
            QCOMPARE(samples.at(4), 16.0);
            // At 1200 ms the arrival at 200 ms is exactly one second old and still counts; at 1400
            // ms the window is empty.
            QCOMPARE(samples.at(5), 8.0); // the first one left the window
            QCOMPARE(samples.at(6), 0.0);
        }
    }

    void latencyStatistics_data()
    {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<double>("ping");
        // The first sample is dropped as a warm-up. From 40, 60, 45 the jitter is the mean of the
        // steps 20 and 15, and the ping is the median, 45.
        QTest::newRow("four") << QList<double> { 50, 40, 60, 45 } << 17.5 << 45.0;
        // With two samples both are kept, and the ping is the upper of the two middle values.
        QTest::newRow("two kept") << QList<double> { 30, 50 } << 20.0 << 50.0;
        QTest::newRow("one") << QList<double> { 30 } << 0.0 << 30.0;
        QTest::newRow("none") << QList<double> {} << 0.0 << 0.0;
    }
    void latencyStatistics()
    {
        QFETCH(QList<double>, samples);
        QFETCH(double, jitter);
        QFETCH(double, ping);
        // Jitter comes first in the returned pair and ping second; both are doubles, so a swap
        // would compile.
        const auto [j, p] = latencyStats(samples);
        QCOMPARE(j, jitter);
        QCOMPARE(p, ping);
    }

    void serverList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("servers"); // host:port|label
        // A missing or unreadable port falls back to 8080. The label joins the trimmed sponsor and
        // the name, or takes whichever of them is there. Entries that are no object or have no
        // text as host are skipped.
        QTest::newRow("ports and labels")
            << QByteArray(R"([{"host":"a.example:8443","sponsor":" ISP ","name":"Town"},)"
                          R"({"host":"b.example","name":"Only"},{"host":"c.example:x8","sponsor":"S","name":""},)"
                          R"({"name":"no host"},5,{"host":7}])")
            << QStringList { "a.example:8443|ISP · Town", "b.example:8080|Only", "c.example:8080|S" };
        QTest::newRow("not a list") << QByteArray(R"({"host":"a"})") << QStringList {};
        // The host goes into URLs: user information, paths and ports no URL carries are skipped.
        QTest::newRow("hosts and ports that no URL carries") << QByteArray(
            R"([{"host":"a@b.example:8080"},{"host":"c.example/x:8080"},{"host":"d.example:0"},)"
            R"({"host":"e.example:65536"},{"host":"-f.example"},{"host":""},{"host":"g.example:65535"},)"
            R"({"host":"h.example:1"}])") << QStringList { "g.example:65535|", "h.example:1|" };
    }
    void serverList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, servers);
        QStringList got;
        for (const ProbeServer& server : parseSpeedTestServers(body)) {
            QVERIFY(server.ookla);
            got.append(server.host + u':' + QString::number(server.port) + u'|' + server.label);
        }
        QCOMPARE(got, servers);
        // Broken JSON throws, while valid JSON of the wrong shape gives an empty list.
        QVERIFY_THROWS_EXCEPTION(ProbeError, parseSpeedTestServers("[{"));
    }

    void historyStoredText()
    {
        RealController real;
        // The history object is shared by the whole process and other tests save to it too, so the
        // revision is checked as a difference.
        const int revision = SpeedTestHistory::instance()->revision();
        SpeedTestRecord r = record(QStringLiteral("NL"), 40);
        r.jitter = 2.5;
        saveSpeedTestRecord(real.store(), r);
        QCOMPARE(SpeedTestHistory::instance()->revision(), revision + 1);
        // The stored text is compared byte for byte, so key order, the three decimals of the time
        // and null for a missing value are all part of the format.
        QCOMPARE(*real.store().getString(QStringLiteral("vorn_speedtest_history")),
            QStringLiteral(R"([{"serverId":"NL","serverName":"NL","at":"2026-03-03T18:40:00.250Z","viaVpn":false,)"
                           R"("ping":23.6,"jitter":2.5,"down":150.26,"up":null,"testServer":"Cloudflare"}])"));
        // With the record above this makes 31 saves. The list holds 30, newest first, so R29 leads
        // and "NL" is gone.
        for (int i = 0; i < 30; ++i)
            saveSpeedTestRecord(real.store(), record(QStringLiteral("R%1").arg(i), i));
        const auto records = loadSpeedTestHistory(real.store());
        QCOMPARE(records.size(), 30);
        QCOMPARE(records.first().serverName, QStringLiteral("R29"));
        QCOMPARE(records.last().serverName, QStringLiteral("R0")); // the first one fell off
        clearSpeedTestHistory(real.store());
        QVERIFY(loadSpeedTestHistory(real.store()).isEmpty());
        // 31 saves and one clearing, each raising the revision by one.
        QCOMPARE(SpeedTestHistory::instance()->revision(), revision + 32);
    }

    // A stored time of microseconds is written back with all six decimals.
    void historyKeepsMicroseconds_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("ms");
        // QDateTime holds whole milliseconds, so the record has to carry the remaining 456
        // microseconds beside it to write them back.
        QTest::newRow("microseconds") << "2026-01-02T03:04:05.123456Z"
                                      << "2026-01-02T03:04:05.123456Z" << 123;
        // Rounding to milliseconds would carry this time into the next second; it is cut to 999.
        QTest::newRow("not rounded up") << "2026-01-02T03:04:05.999999Z"
                                        << "2026-01-02T03:04:05.999999Z" << 999;
        QTest::newRow("milliseconds") << "2026-01-02T03:04:05.120Z"
                                      << "2026-01-02T03:04:05.120Z" << 120;
        // Digits past the sixth are cut, not rounded: 1.999 microseconds are written as 1.
        QTest::newRow("nanoseconds cut") << "2026-01-02T03:04:05.000001999Z"
                                         << "2026-01-02T03:04:05.000001Z" << 0;
        // When the microseconds beyond the millisecond are zero, the short form with three
        // decimals is written.
        QTest::newRow("zero microseconds") << "2026-01-02T03:04:05.120000Z"
                                           << "2026-01-02T03:04:05.120Z" << 120;
    }
    void historyKeepsMicroseconds()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(int, ms);
        // A name and a time are enough for a record.
        const auto record = SpeedTestRecord::fromJson(
            nlohmann::ordered_json { { "serverName", "A" }, { "at", stored.toStdString() } });
        QVERIFY(record);
        QCOMPARE(record->at.toUTC().time().msec(), ms);
        QCOMPARE(QString::fromStdString(record->toJson()["at"].get<std::string>()), written);
    }

    void historySkipsBadEntries()
    {
        RealController real;
        // Five entries, of which the first and the last survive. The others lack a name, have a
        // time that cannot be parsed, or are no object. A wrong type in an optional field costs
        // just that field, not the entry.
        real.store().setString(QStringLiteral("vorn_speedtest_history"),
            QStringLiteral(R"([{"serverName":"A","at":"2026-01-02T03:04:05.000Z","ping":"12","down":12,"viaVpn":1},)"
                           R"({"at":"2026-01-02T03:04:05.000Z"},{"serverName":"B","at":"yesterday"},7,)"
                           R"({"serverName":5,"at":"2026-01-02T03:04:05Z"}])"));
        const auto records = loadSpeedTestHistory(real.store());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).serverName, QStringLiteral("A"));
        QVERIFY(!records.at(0).ping); // a string is no number
        QCOMPARE(records.at(0).down, std::optional<double>(12.0));
        QVERIFY(!records.at(0).viaVpn);
        QVERIFY(!records.at(0).serverId);
        // A number is accepted as a name and turned into text, although a text is not accepted as
        // a ping.
        QCOMPARE(records.at(1).serverName, QStringLiteral("5"));
        // Text that is not JSON gives an empty history and no exception.
        real.store().setString(QStringLiteral("vorn_speedtest_history"), QStringLiteral("{broken"));
        QVERIFY(loadSpeedTestHistory(real.store()).isEmpty());
    }

    void historyTexts()
    {
        // The current time is passed in, so the word for today does not depend on the day the test
        // runs.
        const QDateTime now = QDateTime(QDate(2026, 5, 20), QTime(12, 0));
        SpeedTestRecord r;
        r.serverName = QStringLiteral("A");
        r.at = QDateTime(QDate(2026, 5, 20), QTime(9, 5));
        r.ping = 23.6;
        r.viaVpn = true;
        QCOMPARE(speedTestRecordDetails(r, now), QStringLiteral("сегодня, 09:05 · 24 мс · через VPN"));
        // A missing ping and a direct connection take their separators with them, leaving the time
        // alone.
        r.ping.reset();
        r.viaVpn = false;
        QCOMPARE(speedTestRecordDetails(r, now), QStringLiteral("сегодня, 09:05"));
        // Another day is shown as day and month; the year is left out even when it differs.
        QCOMPARE(speedTestRecordTime(QDateTime(QDate(2025, 3, 3), QTime(18, 40)), now), QStringLiteral("03.03, 18:40"));
        QCOMPARE(speedTestHistoryRate(150.26), QStringLiteral("150"));
        QCOMPARE(speedTestHistoryRate(9.94), QStringLiteral("9.9"));
        QCOMPARE(speedTestHistoryRate(std::nullopt), QStringLiteral("—"));
    }

    void serverChoice_data()
    {
        QTest::addColumn<int>("stalled");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<QString>("label");
        QTest::newRow("one stalled, one answers") << 1 << 200 << "Local ISP · Loopback";
        QTest::newRow("list fails") << 0 << 404 << "Cloudflare";
        // The "*" is a mark for the test, not a label: it makes the latency file missing as well,
        // and the expected choice is then the fallback.
        QTest::newRow("every probe fails") << 3 << 200 << "*";
    }
    void serverChoice()
    {
        QFETCH(int, stalled);
        QFETCH(int, listStatus);
        QFETCH(QString, label);
        test::SpeedTestPeer peer(m_authority);
        peer.setListedServers(stalled);
        peer.setListStatus(listStatus);
        if (label == u"*")
            peer.setMissing(QStringLiteral("/speedtest/latency.txt"));
        SpeedTestLimits limits;
        // A stalled server costs at most this long per request, which keeps the choice well under
        // the 5 s checked below.
        limits.latencyRequest = 500ms;
        SpeedTestNet net({ peer.origin(), QStringLiteral("localhost"), peer.port() }, limits);
        // The system clock is used because the requests go over real sockets, where a fake clock
        // would not fire the timeouts in step.
        SystemClock clock;
        ProbeRun run(std::nullopt, &clock);
        QElapsedTimer watch;
        watch.start();
        const ProbeServer server = test::awaitTask(net.chooseServer(run));
        QCOMPARE(server.label, label == u"*" ? QStringLiteral("Cloudflare") : label);
        // Only a server from the list carries the Ookla mark; the fallback does not.
        QCOMPARE(server.ookla, label != u"*" && label != u"Cloudflare");
        QVERIFY(watch.elapsed() < 5000);
    }

    // A whole test through the stand-in core and the local service.
    void wholeTestThroughALocation()
    {
        test::SpeedTestPeer peer(m_authority);
        peer.setMissing(QStringLiteral("/download")); // the alternative path then
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        // The location leads to the SOCKS peer, which is how the test can later tell that the
        // traffic really went through it.
        const Location location = test::socksLocation(QStringLiteral("🇳🇱 Amsterdam"), socks.port());
        real.controller->setLocations({ location });
        SpeedTestScreenState state;
        state.setController(real.controller.get());
        state.setLocationName(location.name());
        // The origins and the shortened limits must be set before the run starts, or it would use
        // the public services and the full durations.
        state.origins() = { peer.origin(), QStringLiteral("localhost"), peer.port() };
        state.limits().download = 1500ms;
        state.limits().upload = 1500ms;
        QStringList toasts;
        state.setToast([&](const QString& text) { toasts.append(text); });
        QStringList phases;
        // The signal also fires for changes within a phase, so repeats are dropped and the list
        // keeps the transitions alone.
        QObject::connect(&state, &SpeedTestScreenState::changed, [&] {
            if (phases.isEmpty() || phases.constLast() != state.phaseName())
                phases.append(state.phaseName());
        });
        const int revision = SpeedTestHistory::instance()->revision();
        QCOMPARE(state.pillText(), QStringLiteral("Amsterdam · без включения VPN"));
        test::awaitTask(state.runTest());
        QCOMPARE(toasts, QStringList());
        QCOMPARE(phases, (QStringList { "ping", "download", "upload", "done" }));
        // The screen puts "Ookla · " before the label of a listed server, and the record keeps the
        // text in this full form.
        QCOMPARE(state.serverLabel(), QStringLiteral("Ookla · Local ISP · Loopback"));
        QCOMPARE(state.buttonText(), QStringLiteral("Ещё раз"));
        QVERIFY(state.ping() && state.down() && state.up());
        QVERIFY(*state.down() > 0 && *state.up() > 0);
        QVERIFY(!state.downloadSamples().isEmpty());
        // Proves that the download went on with the other path after "/download" was missing.
        QVERIFY(peer.server().requestsTo(QStringLiteral("/speedtest/random4000x4000.jpg")) > 0);
        QCOMPARE(SpeedTestHistory::instance()->revision(), revision + 1);
        const auto records = loadSpeedTestHistory(real.store());
        QCOMPARE(records.size(), 1);
        // The identifier keeps the full location name with its flag, while the name for display
        // goes without it.
        QCOMPARE(records.first().serverId, std::optional<QString>(location.name()));
        QCOMPARE(records.first().serverName, QStringLiteral("Amsterdam"));
        QCOMPARE(records.first().down, state.down());
        QCOMPARE(records.first().testServer, std::optional<QString>(QStringLiteral("Ookla · Local ISP · Loopback")));
        QVERIFY(!records.first().viaVpn);
        // The probe core may still be shutting down when the run returns, so its end is waited
        // for.
        VORN_TRY_COMPARE(real.controller->probes().probeCore().runningCount(), 0);
        QVERIFY(socks.connections() > 0);
    }

    void stopDuringDownload()
    {
        test::SpeedTestPeer peer(m_authority);
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        const Location location = test::socksLocation(QStringLiteral("A"), socks.port());
        real.controller->setLocations({ location });
        SpeedTestScreenState state;
        state.setController(real.controller.get());
        state.setLocationName(location.name());
        state.origins() = { peer.origin(), QStringLiteral("localhost"), peer.port() };
        // The download is long enough to be caught and stopped while it runs.
        state.limits().download = 5s;
        state.limits().upload = 1s;
        QStringList toasts;
        state.setToast([&](const QString& text) { toasts.append(text); });
        state.setHaptics([](bool) {});
        state.toggle();
        VORN_TRY_COMPARE_WITH_TIMEOUT(state.phase(), SpeedTestScreenState::Phase::download, 10000);
        // Stopping raises the generation by one, which sets a stopped run apart from the next one.
        // The phase is idle at once, though the core ends later.
        const int generation = state.generation();
        state.toggle();
        QCOMPARE(state.phase(), SpeedTestScreenState::Phase::idle);
        QCOMPARE(state.generation(), generation + 1);
        VORN_TRY_COMPARE(real.controller->probes().probeCore().runningCount(), 0);
        // Gives leftovers of the stopped run time to do harm: a changed phase, a saved record or a
        // toast would show in the checks below.
        QTest::qWait(300);
        QCOMPARE(state.phase(), SpeedTestScreenState::Phase::idle);
        QVERIFY(loadSpeedTestHistory(real.store()).isEmpty());
        QCOMPARE(toasts, QStringList());

        // The same state object runs again, now to its end, so stopping must leave it usable. The
        // single record belongs to this second run.
        state.limits().download = 1s;
        test::awaitTask(state.runTest());
        QCOMPARE(state.phase(), SpeedTestScreenState::Phase::done);
        QCOMPARE(loadSpeedTestHistory(real.store()).size(), 1);
        QCOMPARE(toasts, QStringList());
    }

    void withoutALocation()
    {
        test::SpeedTestPeer peer(m_authority);
        peer.setListStatus(503); // the CDN endpoint then
        RealController real;
        SpeedTestScreenState state;
        state.setController(real.controller.get());
        state.origins() = { peer.origin(), QStringLiteral("localhost"), peer.port() };
        state.limits().download = 800ms;
        state.limits().upload = 800ms;
        state.setHaptics([](bool) {});
        QCOMPARE(state.pillText(), QStringLiteral("Без VPN — обычный интернет"));
        test::awaitTask(state.runTest());
        QCOMPARE(state.phase(), SpeedTestScreenState::Phase::done);
        QCOMPARE(state.serverLabel(), QStringLiteral("Cloudflare"));
        const auto records = loadSpeedTestHistory(real.store());
        QCOMPARE(records.size(), 1);
        // Without a location the record still has a name for display but no identifier.
        QCOMPARE(records.first().serverName, QStringLiteral("Без VPN"));
        QVERIFY(!records.first().serverId);
        QVERIFY(peer.server().requestsTo(QStringLiteral("/__down")) > 0);
        QVERIFY(state.up().value_or(0) > 0); // the blocks the connection took
        // Compared without waiting, since a run without a location starts no probe core.
        QCOMPARE(real.controller->probes().probeCore().runningCount(), 0);
    }

    // A probe core that does not start: the error toast with the location.
    void coreThatDoesNotStart()
    {
        RealController real;
        // The core is launched through this path, so a path that does not exist makes the start
        // fail. It has to be set before the run.
        real.controller->probes().probeCore().options().nicePath = QStringLiteral("/nonexistent/nice");
        const Location location = test::socksLocation(QStringLiteral("A"), 1);
        real.controller->setLocations({ location });
        SpeedTestScreenState state;
        state.setController(real.controller.get());
        state.setLocationName(location.name());
        state.setHaptics([](bool) {});
        QStringList toasts;
        state.setToast([&](const QString& text) { toasts.append(text); });
        test::awaitTask(state.runTest());
        // A failed start ends like a stop, back in idle, but with exactly one toast that names the
        // location.
        QCOMPARE(state.phase(), SpeedTestScreenState::Phase::idle);
        QCOMPARE(toasts, QStringList { QStringLiteral("Не удалось подключиться к серверу A") });
    }

private:
    // Lives as long as the test object, so it outlasts the services that the test functions build
    // from it.
    test::TestAuthority m_authority;
};

// No window is opened here, so a core application is enough; its event loop still drives the
// sockets, timers and processes.
QTEST_GUILESS_MAIN(TestSpeedTest)
#include "tst_speedtest.moc"
