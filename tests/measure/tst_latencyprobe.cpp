/*
 * Drives the latency probe through an AppController and checks the result maps, the busy set and
 * the change notifications that a run leaves behind. Where scheduling and timing matter, a test
 * puts its own coroutine into the measure hook, so no network is involved. The later tests send
 * traffic through a local SOCKS peer to a local TLS server and compare what the server saw with
 * what the controller stored. The authority must be trusted before the first TLS connection, which
 * initTestCase() sees to, and a run must be awaited before the locals its hook refers to go away.
 */
#include "config/userproxy.h"
#include "core/appcontroller.h"
#include "core/vpnservicestandin.h"
#include "measure/engine/latencyprobe.h"
#include "peers/eventwait.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/measurefixture.h"
#include "peers/probepeer.h"
#include "peers/standincore.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotimer.h>

using namespace vorn;

namespace {

// The configuration is an empty JSON object. That is enough while the measure hook is replaced,
// and it gives the TCP test a location without any server to connect to.
Location named(const QString& name)
{
    return Location(name, nlohmann::ordered_json::object());
}

// Names run from L0 upwards in list order, so a second call with the same count yields the
// expected start order in workerCounts().
QList<Location> namedList(int count)
{
    QList<Location> list;
    for (int i = 0; i < count; ++i)
        list.append(named(QStringLiteral("L%1").arg(i)));
    return list;
}

using RealController = test::MeasureController;

} // namespace

class TestLatencyProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test runs none of the test functions, so a missing
        // authority shows up once with its own message instead of as a row of failed handshakes.
        QVERIFY2(m_authority.isReady(), qPrintable(m_authority.problem()));
        m_authority.trustForProcess();
    }
    // Runs after each test function and each data row, also when a check returned early, so the
    // static flag cannot leak into the next test.
    void cleanup() { PlatformFlags::setAndroid(false); }

    // Run semantics, with the probes stood in for.

    void emptyAndBusyRunsDoNothing()
    {
        AppController& c = m_fixture.make();
        int measured = 0;
        // Captures live in the closure and not in the coroutine frame, so closure and locals must
        // outlive each suspended probe. The Location parameter is taken by value and is therefore
        // kept in the frame.
        c.probes().options().measure = [&](Location, PingSettings) -> QCoro::Task<PingResult> {
            ++measured;
            // Keeps A's run unfinished in real time while the two further calls below are made and
            // awaited.
            co_await QCoro::sleepFor(20ms);
            co_return PingResult { 5, {}, {} };
        };
        QSignalSpy changed(&c, &AppController::changed);
        test::awaitTask(c.pingLocations(QList<Location> {}));
        test::awaitTask(c.pingLocations()); // no subscription locations
        // A run that starts announces its busy state, so a count of 0 shows that neither call got
        // as far as starting one.
        QCOMPARE(changed.count(), 0);

        // QCoro tasks begin executing when called, so A is already busy on the next line. Holding
        // the task instead of awaiting it lets the other calls overlap with the run: B meets a run
        // in progress, the second A its own name.
        auto run = c.pingLocations(QList<Location> { named(QStringLiteral("A")) });
        test::awaitTask(c.pingLocations(QList<Location> { named(QStringLiteral("B")) }));
        test::awaitTask(c.pingLocation(named(QStringLiteral("A")))); // its name is being measured
        test::awaitTask(std::move(run));
        // One measurement in all: the refused calls are dropped, not queued until the run has
        // ended.
        QCOMPARE(measured, 1);
        QCOMPARE(c.pings().keys(), QStringList { QStringLiteral("A") });
    }

    void workerCounts_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("android");
        QTest::addColumn<int>("locations");
        // The highest number of probes running at once, which is not always the number of workers:
        // with two locations it is 2 although the http method allows 4.
        QTest::addColumn<int>("inFlight");
        QTest::newRow("desktop http") << "http" << false << 10 << 4;
        QTest::newRow("desktop tcp") << "tcp" << false << 10 << 4;
        QTest::newRow("android") << "icmp" << true << 20 << 16;
        // Speed is measured one location at a time on both platforms. Overlapping transfers would
        // share the connection and lower each other's figures.
        QTest::newRow("speed") << "speed" << false << 5 << 1;
        QTest::newRow("speed android") << "speed" << true << 5 << 1;
        QTest::newRow("fewer locations") << "http" << false << 2 << 2;
    }
    void workerCounts()
    {
        QFETCH(QString, method);
        QFETCH(bool, android);
        QFETCH(int, locations);
        QFETCH(int, inFlight);
        PlatformFlags::setAndroid(android);
        AppController& c = m_fixture.make();
        c.settings().setPingMethod(method);
        int now = 0;
        int most = 0;
        QStringList started;
        c.probes().options().measure = [&](Location location, PingSettings settings) -> QCoro::Task<PingResult> {
            started.append(location.name());
            // Counted up before the suspension and down after it, so now is the number of probes
            // in flight and most its peak. With ten locations and four workers it climbs to 4, and
            // then each finished probe makes room for one more.
            most = std::max(most, ++now);
            co_await QCoro::sleepFor(5ms);
            --now;
            // A speed result has no milliseconds and any other result has no speed, so the checks
            // below can tell which of the two fields reached which map.
            co_return settings.method == u"speed" ? PingResult { {}, 12.5, {} } : PingResult { 7, {}, {} };
        };
        test::awaitTask(c.pingLocations(namedList(locations)));
        QCOMPARE(most, inFlight);
        QStringList inOrder;
        for (const Location& location : namedList(locations))
            inOrder.append(location.name());
        // Locations are started in list order however many workers share the list; only their ends
        // may come in another order.
        QCOMPARE(started, inOrder);
        QVERIFY(c.pinging().isEmpty());
        QCOMPARE(c.pings().size(), locations);
        if (method == u"speed") {
            // The hook left the milliseconds empty, yet the map holds 0: this marks a speed
            // measurement that succeeded, while an empty value marks a failed one.
            QCOMPARE(c.pings().value(QStringLiteral("L0")), std::optional<int>(0));
            QCOMPARE(c.speeds().value(QStringLiteral("L0")), std::optional<double>(12.5));
        }
    }

    // Results within 150 ms of each other reach the screens together; the
    // run's end cancels the timer and notifies once.
    void resultsAreCoalesced()
    {
        AppController& c = m_fixture.make();
        FakeClock& clock = m_fixture.clock();
        const QHash<QString, int> delays { { QStringLiteral("A"), 10 }, { QStringLiteral("B"), 20 },
            { QStringLiteral("C"), 30 }, { QStringLiteral("D"), 400 } };
        c.probes().options().measure = [&](Location location, PingSettings) -> QCoro::Task<PingResult> {
            // Sleeping on the fake clock means that no probe resumes until advance() is called, so
            // the counts below depend on exact times and not on the speed of the machine.
            co_await clock.sleep(Millis(delays.value(location.name())));
            co_return PingResult { delays.value(location.name()), {}, {} };
        };
        QSignalSpy changed(&c, &AppController::changed);
        auto run = c.pingLocations(
            QList<Location> { named(QStringLiteral("A")), named(QStringLiteral("B")), named(QStringLiteral("C")),
                named(QStringLiteral("D")) });
        // The start of the run is told at once, with all four names already marked busy.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.pinging().size(), 4);
        // Time 30 ms: A, B and C have ended at 10, 20 and 30 ms. A's result opened the 150 ms
        // window, and the other two fall into it.
        clock.advance(30ms);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.pings().size(), 3); // stored, not yet told
        QCOMPARE(c.pinging(), QSet<QString> { QStringLiteral("D") });
        // Time 160 ms, which is A's 10 ms plus 150 ms: the window closes and three results go out
        // as one notification.
        clock.advance(130ms);
        QCOMPARE(changed.count(), 2);
        // Time 400 ms: D ends and the run with it, so the third notification comes now and does
        // not wait for a window that would last until 550 ms.
        clock.advance(240ms);
        test::awaitTask(std::move(run));
        QCOMPARE(changed.count(), 3);
        QVERIFY(c.pinging().isEmpty());
        // Time 700 ms, well past 550 ms. A timer that the run's end had failed to cancel would
        // have raised the count to 4 by now.
        clock.advance(300ms);
        QCOMPARE(changed.count(), 3);
    }

    // The run's end empties the busy set, a single ping's name with it.
    void runEndEmptiesPinging()
    {
        AppController& c = m_fixture.make();
        FakeClock& clock = m_fixture.clock();
        c.probes().options().measure = [&](Location location, PingSettings) -> QCoro::Task<PingResult> {
            // A and B end at 100 ms and C at 500 ms, so the single ping outlasts the run it
            // overlaps.
            co_await clock.sleep(location.name() == u"C" ? 500ms : 100ms);
            co_return PingResult { 1, {}, {} };
        };
        QSignalSpy changed(&c, &AppController::changed);
        auto run = c.pingLocations(QList<Location> { named(QStringLiteral("A")), named(QStringLiteral("B")) });
        auto single = c.pingLocation(named(QStringLiteral("C")));
        QCOMPARE(c.pinging().size(), 3);
        QCOMPARE(changed.count(), 2);
        clock.advance(100ms);
        test::awaitTask(std::move(run));
        // The set is emptied as a whole, not name by name, so C is gone from it 400 ms before its
        // own measurement ends.
        QVERIFY(c.pinging().isEmpty());
        clock.advance(400ms);
        test::awaitTask(std::move(single));
        QVERIFY(c.pinging().isEmpty());
        // Leaving the busy set early does not cancel the ping: its result is still stored when it
        // arrives.
        QCOMPARE(c.pings().value(QStringLiteral("C")), std::optional<int>(1));
        QCOMPARE(changed.count(), 4); // busy, single busy, run done, single done
    }

    void settingsOfARun()
    {
        AppController& c = m_fixture.make();
        // Checks the defaults first. The settings are read when pingSettings() is called, so it
        // has to be called again after the changes below.
        PingSettings settings = c.pingSettings();
        QCOMPARE(settings.method, QStringLiteral("http"));
        QVERIFY(settings.warm);
        QCOMPARE(settings.targetUrl, MeasureEndpoints().connectivityUrl());
        c.settings().setPingTarget(QStringLiteral("custom"));
        c.settings().setPingCustomUrl(QStringLiteral(" https://example.org/ok "));
        c.settings().setPingWarm(false);
        settings = c.pingSettings();
        // The blanks around the custom URL are trimmed before it becomes the target.
        QCOMPARE(settings.targetUrl, QStringLiteral("https://example.org/ok"));
        QVERIFY(!settings.warm);
    }

    // Through real probe cores.

    void httpThroughProbeCore_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("warm");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("measured");
        // How many requests reach the server: a warm ping sends one to open the connection and a
        // second that is timed, a cold ping only the timed one.
        QTest::addColumn<int>("requests");
        QTest::newRow("warm") << "http" << true << "/generate_204" << true << 2;
        QTest::newRow("cold") << "http" << false << "/connecttest.txt" << true << 1;
        QTest::newRow("unknown method is http") << "ping?" << true << "/generate_204" << true << 2;
        // The warm-up succeeds but the timed request gets no reply, so the ping has no value
        // although the server was reached.
        QTest::newRow("warm, second request unanswered") << "http" << true << "/once" << false << 2;
        // A reply with an error status has still travelled there and back, so it counts as a
        // measurement.
        QTest::newRow("not found still answers") << "http" << false << "/missing" << true << 1;
    }
    void httpThroughProbeCore()
    {
        QFETCH(QString, method);
        QFETCH(bool, warm);
        QFETCH(QString, path);
        QFETCH(bool, measured);
        QFETCH(int, requests);
        test::ProbeTlsServer server(m_authority);
        int once = 0;
        server.on(QStringLiteral("/once"), [&once](const test::ProbeRequest&) {
            test::ProbeReply reply = test::ProbeReply::text(200, "first");
            // False for the first request and true from the second on, so only the first one gets
            // its answer.
            reply.hold = once++ > 0;
            return reply;
        });
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        // Ends the wait for the held reply after half a second, which keeps that row short.
        real.controller->probes().options().limits.httpRequest = 500ms;
        const Location location = test::socksLocation(QStringLiteral("A"), socks.port());
        const auto ms = test::awaitTask(real.controller->probes().httpPing(
            location, PingSettings { method, warm, server.origin() + path + QStringLiteral("?x=1") }));
        QCOMPARE(ms.has_value(), measured);
        QCOMPARE(server.requests().size(), requests);
        // Since both requests of a warm ping share this connection, the timed one contains no
        // connecting and no TLS handshake.
        QCOMPARE(server.handshakes(), 1); // one kept-alive connection
        // requests() returns a copy: keep the request itself, not a reference into the temporary list.
        const test::ProbeRequest first = server.requests().first();
        QCOMPARE(first.path, path);
        QCOMPARE(first.query, QStringLiteral("x=1"));
        QCOMPARE(first.header("Host"), std::optional<QByteArray>("localhost:" + QByteArray::number(server.port())));
        QCOMPARE(first.header("User-Agent"), std::optional<QByteArray>("vorn/1.0"));
        // A waiting comparison, because the core may still be winding down when httpPing() has
        // handed back its result.
        VORN_TRY_COMPARE(real.controller->probes().probeCore().runningCount(), 0);
    }

    void wrongCertificateNameIsRefused()
    {
        // The issuing authority is trusted and only the name in the certificate differs from the
        // host in origin(), so a failure here comes from the name check alone.
        test::ProbeTlsServer server(m_authority, { QStringLiteral("wrong.example") });
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        const auto ms = test::awaitTask(real.controller->probes().httpPing(
            test::socksLocation(QStringLiteral("A"), socks.port()),
            PingSettings { QStringLiteral("http"), false, server.origin() + QStringLiteral("/generate_204") }));
        QVERIFY(!ms);
        // The connection is given up during the handshake, before a path or header is sent.
        QCOMPARE(server.requests().size(), 0);
    }

    // A whole run through the controller: the maps fill in and the exit
    // country of a user proxy is kept under its credential-free key.
    void runFillsTheMaps()
    {
        test::ProbeTlsServer server(m_authority);
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        AppController& c = *real.controller;
        // Points the four endpoints at the local server, so neither the pings nor the country
        // lookup need the internet.
        c.probes().options().endpoints = { server.origin(), server.origin(), server.origin(), server.origin() };
        const QString link = QStringLiteral("socks5://%1:%2@127.0.0.1:%3#Mine")
                                 .arg(test::kSocksUser, test::kSocksPassword)
                                 .arg(socks.port());
        const auto proxy = UserProxy::parse(link);
        QVERIFY(proxy);
        // Only this location carries a link. The key for its exit country is derived from that
        // link, so Plain, which has none, gets no country entry.
        const Location mine(QStringLiteral("Mine"), proxy->toCoreConfig(QStringLiteral("Mine")), std::nullopt, link);
        const Location plain = test::socksLocation(QStringLiteral("Plain"), socks.port());
        const Location broken(QStringLiteral("Broken"), nlohmann::ordered_json::object());
        test::awaitTask(c.pingLocations(QList<Location> { plain, mine, broken }));

        QVERIFY(c.pinging().isEmpty());
        QVERIFY(c.pings().value(QStringLiteral("Plain")).has_value());
        QVERIFY(c.pings().value(QStringLiteral("Mine")).has_value());
        // A failed location keeps an entry with an empty value. For a missing name value() would
        // return the same empty optional, so contains() is needed to tell "tried and failed" from
        // "not measured".
        QVERIFY(c.pings().contains(QStringLiteral("Broken")));
        QVERIFY(!c.pings().value(QStringLiteral("Broken")).has_value());
        QCOMPARE(server.requestsTo(QStringLiteral("/cdn-cgi/trace")), 2); // warm-up and the timed one
        const QString key = exitCountryKey(link);
        QVERIFY(!key.contains(test::kSocksPassword));
        QCOMPARE(c.exitCountries().value(key), QStringLiteral("NL"));
        // The country is kept twice, in the controller's map and in the settings, and both must
        // agree.
        QCOMPARE(c.settings().exitCountries().value(key), QStringLiteral("NL"));
        QVERIFY(socks.connections() >= 2);

        // The same country again writes nothing.
        c.settings().store()->remove(QStringLiteral("vorn2_exit_countries"));
        // The stored entry was removed just before, so any write would bring it back. The
        // controller's own map still holds NL, and it is against this that the new answer counts
        // as unchanged.
        test::awaitTask(c.pingLocation(mine));
        QVERIFY(!c.settings().store()->contains(QStringLiteral("vorn2_exit_countries")));
        QCOMPARE(c.probes().probeCore().runningCount(), 0);
    }

    void speedAndTcpThroughTheirPaths()
    {
        test::ProbeTlsServer server(m_authority);
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        AppController& c = *real.controller;
        // The speed method downloads from the cdn endpoint, so this is the only one that has to be
        // replaced.
        c.probes().options().endpoints.cdn = server.origin();
        c.settings().setPingMethod(QStringLiteral("speed"));
        const Location plain = test::socksLocation(QStringLiteral("Plain"), socks.port());
        test::awaitTask(c.pingLocations(QList<Location> { plain }));
        QCOMPARE(c.pings().value(QStringLiteral("Plain")), std::optional<int>(0));
        QVERIFY(c.speeds().value(QStringLiteral("Plain")).value_or(0) > 0);
        QCOMPARE(server.requests().first().query, QStringLiteral("bytes=4000000"));

        // Changes the reply for the second measurement. A speed test needs the data itself, so a
        // 404 is a failure here, unlike for an http ping, and it replaces the earlier good values
        // with empty ones.
        server.on(QStringLiteral("/__down"), test::ProbeReply::text(404, "no"));
        test::awaitTask(c.pingLocation(plain));
        QVERIFY(c.pings().contains(QStringLiteral("Plain")));
        QCOMPARE(c.pings().value(QStringLiteral("Plain")), std::optional<int>());
        QCOMPARE(c.speeds().value(QStringLiteral("Plain")), std::optional<double>());

        // TCP connects to the location's own server: here the SOCKS peer.
        QVERIFY(test::awaitTask(c.probes().tcpPing(plain)).has_value());
        // Two ways to fail without a value: a port on which nothing listens, and a location whose
        // configuration names no server.
        const Location closed = test::socksLocation(QStringLiteral("Closed"), test::freeTcpPort());
        QVERIFY(!test::awaitTask(c.probes().tcpPing(closed)).has_value());
        QVERIFY(!test::awaitTask(c.probes().tcpPing(named(QStringLiteral("None")))).has_value());
    }

    // The Android path: the host runs the probe core (here its stand-in,
    // which starts the stand-in core), driven over vorn/vpn.
    void androidPathThroughTheHost()
    {
        test::ProbeTlsServer server(m_authority);
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        RealController real;
        // Declared after real because it is built on real.host and real.clock: locals are
        // destroyed in reverse order, so the service goes first.
        VpnServiceStandin service(real.host, real.clock);
        // The service looks for the core executable in this directory.
        service.probeCores().options().resourcesDir = QFileInfo(test::coreExecutablePath()).absolutePath();
        real.controller->probes().probeCore().setHost(&real.host);
        PlatformFlags::setAndroid(true);
        // The default http target is the connectivity URL and the location has no link to look up
        // a country for, so this endpoint is enough.
        real.controller->probes().options().endpoints.connectivity = server.origin();
        test::awaitTask(real.controller->pingLocations(
            QList<Location> { test::socksLocation(QStringLiteral("A"), socks.port()) }));
        QVERIFY(real.controller->pings().value(QStringLiteral("A")).has_value());
        // One start matched by one stop: a run must not leave an instance behind in the host.
        QCOMPARE(real.host.callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("startInstance")).size(), 1);
        QCOMPARE(real.host.callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("stopInstance")).size(), 1);
        QCOMPARE(real.controller->probes().probeCore().runningCount(), 0);
        // The controller stops counting the core once it has asked for the stop, while the
        // service's own core may take longer to end, hence the waiting comparison.
        VORN_TRY_COMPARE(service.probeCores().runningCount(), 0);
    }

private:
    // Shared by the whole class: it is trusted once for the process, and each TLS server is
    // created with it.
    test::TestAuthority m_authority;
    test::ControllerFixture m_fixture;
};

// Timers and sockets need an event loop but no window system, so the variant without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestLatencyProbe)
#include "tst_latencyprobe.moc"
