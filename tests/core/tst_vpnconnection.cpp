/*
 * Tests both directions of VpnConnection: the status reports it takes in and the commands it
 * passes on. On the Android path reports come from the host's event channel and commands go to its
 * method channel; on the desktop a driver does the work and reports back. A well-formed report
 * replaces the whole state, and a malformed one changes nothing, which the tests follow through
 * the changed signal. The platform flag is global, so Android tests set it before they build a
 * connection and cleanup turns it off again.
 */
#include "peers/eventwait.h"
#include "store/applog.h"
#include "base/desktoppaths.h"
#include "core/vpnconnection.h"
#include "core/vpnservicestandin.h"
#include "peers/connectfixture.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/platformflags.h"

#include <QSignalSpy>
#include <QTest>

#include <qcorotask.h>

#include <cmath>

using namespace vorn;

namespace {

const QString kVpn = QStringLiteral("vorn/vpn");
const QString kEvents = QStringLiteral("vorn/vpn/events");

// Fills the fields with values that every well-formed report overwrites.
QVariantMap fullRunning()
{
    // Here since is in milliseconds from the epoch and is written as a double, one of the number
    // types a report may carry.
    return { { QStringLiteral("status"), QStringLiteral("running") },
        { QStringLiteral("server"), QStringLiteral("Old") }, { QStringLiteral("check"), QStringLiteral("30000|u|p") },
        { QStringLiteral("since"), 1'700'000'000'000.0 }, { QStringLiteral("error"), QStringLiteral("old error") } };
}

} // namespace

// Lets the data tables carry optional texts as columns, so that no text and some text can be told
// apart.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestVpnConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The flag is the only state that outlives a test; the rest is local to each one.
    void cleanup() { PlatformFlags::setAndroid(false); }

    // Each row is applied on top of fullRunning, so a column with none means that the old value
    // has been removed, not that it was never there.
    void applyStatus_data()
    {
        QTest::addColumn<QVariantMap>("event");
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<std::optional<QString>>("server");
        QTest::addColumn<std::optional<QString>>("check");
        QTest::addColumn<qint64>("sinceMs"); // 0: none
        QTest::addColumn<std::optional<QString>>("error");

        const std::optional<QString> none;
        const auto text = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
        QTest::newRow("stopped word") << QVariantMap { { "status", "stopped" } } << VpnStatus::stopped << none << none
                                      << qint64(0) << none;
        // A map without a status is still a valid report and means stopped.
        QTest::newRow("empty map") << QVariantMap {} << VpnStatus::stopped << none << none << qint64(0) << none;
        // The words are matched by case, so Running is unknown and becomes stopped, while the
        // server in the same report is still taken over.
        QTest::newRow("unknown word") << QVariantMap { { "status", "Running" }, { "server", "A" } }
                                      << VpnStatus::stopped << text("A") << none << qint64(0) << none;
        // A status of the wrong type falls back to stopped. The other text fields are stricter: a
        // wrong type there makes the whole report malformed.
        QTest::newRow("status not text") << QVariantMap { { "status", 2 } } << VpnStatus::stopped << none << none
                                         << qint64(0) << none;
        // Zero means that no start time is known, so since stays empty instead of becoming 1970.
        QTest::newRow("running without since")
            << QVariantMap { { "status", "running" }, { "server", "Нидерланды" }, { "since", 0 } } << VpnStatus::running
            << text("Нидерланды") << none << qint64(0) << none;
        QTest::newRow("negative since") << QVariantMap { { "status", "running" }, { "since", -5 } }
                                        << VpnStatus::running << none << none << qint64(0) << none;
        QTest::newRow("since one") << QVariantMap { { "status", "running" }, { "since", 1 } } << VpnStatus::running
                                   << none << none << qint64(1) << none;
        // Fractions are cut, not rounded: 1234.99 becomes 1234.
        QTest::newRow("fractional since") << QVariantMap { { "status", "running" }, { "since", 1234.99 } }
                                          << VpnStatus::running << none << none << qint64(1234) << none;
        // The cut comes before the test for a positive value: 0.9 becomes 0 and so counts as no
        // start time.
        QTest::newRow("since below one") << QVariantMap { { "status", "running" }, { "since", 0.9 } }
                                         << VpnStatus::running << none << none << qint64(0) << none;
        // Too large for 32 bits, so this row fails if the value passes through an int on its way.
        QTest::newRow("large integer since")
            << QVariantMap { { "status", "running" }, { "since", qlonglong(1'767'225'600'123) } } << VpnStatus::running
            << none << none << qint64(1'767'225'600'123) << none;
        QTest::newRow("starting with check")
            << QVariantMap { { "status", "starting" }, { "server", "B" }, { "check", "40000|user|pass" } }
            << VpnStatus::starting << text("B") << text("40000|user|pass") << qint64(0) << none;
        QTest::newRow("stopping") << QVariantMap { { "status", "stopping" } } << VpnStatus::stopping << none << none
                                  << qint64(0) << none;
        QTest::newRow("error text") << QVariantMap { { "status", "error" }, { "error", "Порт занят" } }
                                    << VpnStatus::error << none << none << qint64(0) << text("Порт занят");
        // A null value counts as an absent key, not as a wrong type.
        QTest::newRow("null values") << QVariantMap { { "status", "running" }, { "server", QVariant() } }
                                     << VpnStatus::running << none << none << qint64(0) << none;
    }

    void applyStatus()
    {
        QFETCH(QVariantMap, event);
        QFETCH(VpnStatus, status);
        QFETCH(std::optional<QString>, server);
        QFETCH(std::optional<QString>, check);
        QFETCH(qint64, sinceMs);
        QFETCH(std::optional<QString>, error);

        VpnConnection vpn(nullptr);
        // Fills every field first. The spy is created afterwards, so it counts only the report
        // under test.
        vpn.applyStatus(fullRunning());
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        vpn.applyStatus(event);
        // One signal for the whole report, however many fields it changes.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vpn.status(), status);
        QCOMPARE(vpn.serverId(), server);
        QCOMPARE(vpn.check(), check);
        QCOMPARE(vpn.error(), error);
        // 0 is this table's mark for no start time; the connection itself then holds an empty
        // optional.
        if (sinceMs == 0) {
            QVERIFY(!vpn.since());
        } else {
            QVERIFY(vpn.since());
            QCOMPARE(vpn.since()->toMSecsSinceEpoch(), sinceMs);
            // The moment is compared in milliseconds above; this checks that it is also expressed
            // in local time, ready to be shown.
            QCOMPARE(vpn.since()->timeSpec(), Qt::LocalTime);
        }
    }

    // Each row has one value that cannot be used, and that is enough to refuse the whole report,
    // even where the status word is fine.
    void malformedStatusChangesNothing_data()
    {
        QTest::addColumn<QVariantMap>("event");
        QTest::newRow("server not text") << QVariantMap { { "status", "stopped" }, { "server", 5 } };
        QTest::newRow("check not text") << QVariantMap { { "status", "error" }, { "check", QStringList { "a" } } };
        QTest::newRow("error not text") << QVariantMap { { "status", "error" }, { "error", true } };
        // A finite number, but far beyond what 64-bit milliseconds can hold. It has to be refused
        // before the conversion to an integer, which would be undefined.
        QTest::newRow("since beyond times") << QVariantMap { { "status", "stopped" }, { "since", 1e300 } };
        // Digits in a text are not parsed; since has to arrive as a number.
        QTest::newRow("since not a number") << QVariantMap { { "status", "stopped" }, { "since", "1700000000000" } };
        QTest::newRow("since infinite") << QVariantMap { { "status", "stopped" }, { "since", qInf() } };
        // The bad key comes last in the map's order: nothing before it may stick.
        QTest::newRow("since bad after good keys") << QVariantMap { { "status", "stopping" }, { "server", "New" },
            { "check", "1|a|b" }, { "since", qQNaN() } };
    }

    void malformedStatusChangesNothing()
    {
        QFETCH(QVariantMap, event);
        VpnConnection vpn(nullptr);
        vpn.applyStatus(fullRunning());
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        // Called directly, applyStatus throws to its caller. The old status, server, check, error
        // and start time must all survive, and no signal may announce a change.
        QVERIFY_THROWS_EXCEPTION(MalformedStatusError, vpn.applyStatus(event));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vpn.status(), VpnStatus::running);
        QCOMPARE(vpn.serverId(), std::optional<QString>(QStringLiteral("Old")));
        QCOMPARE(vpn.check(), std::optional<QString>(QStringLiteral("30000|u|p")));
        QCOMPARE(vpn.error(), std::optional<QString>(QStringLiteral("old error")));
        QCOMPARE(vpn.since()->toMSecsSinceEpoch(), qint64(1'700'000'000'000));
    }

    // Anything but a map is dropped quietly, without the exception that a malformed map causes.
    // That includes the bare word running and a null value; an empty map, by contrast, is a report
    // and means stopped.
    void nonMapEventIsIgnored()
    {
        VpnConnection vpn(nullptr);
        vpn.applyStatus(fullRunning());
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        vpn.applyStatus(QStringLiteral("running"));
        vpn.applyStatus(QVariantList { QStringLiteral("stopped") });
        vpn.applyStatus(QVariant());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vpn.status(), VpnStatus::running);
    }

    void androidEventsReachTheState()
    {
        PlatformFlags::setAndroid(true);
        FakeHost host;
        // The constructor subscribes to the event channel, so the flag must be set before this
        // line and no further call is needed to receive reports.
        VpnConnection vpn(&host);
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        host.sendEvent(kEvents, QVariantMap { { "status", "running" }, { "server", "Финляндия" }, { "since", 1000 } });
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vpn.status(), VpnStatus::running);
        QCOMPARE(vpn.serverId(), std::optional<QString>(QStringLiteral("Финляндия")));
        // A malformed report does not unwind through the event loop, and changes nothing.
        host.sendEvent(kEvents, QVariantMap { { "status", "stopped" }, { "server", 1 } });
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vpn.status(), VpnStatus::running);
        // Being well formed, the empty map is applied: it stops the connection and removes the
        // server.
        host.sendEvent(kEvents, QVariantMap {});
        QCOMPARE(vpn.status(), VpnStatus::stopped);
        QVERIFY(!vpn.serverId());
    }

    void eventStreamErrorsReachTheErrorHook()
    {
        PlatformFlags::setAndroid(true);
        FakeClock clock;
        // Not handed to the connection; the error reaches this log because it is the one that
        // exists while the test runs.
        AppLog log(&clock, QString());
        FakeHost host;
        VpnConnection vpn(&host);
        // Moves the state away from the initial stopped, so that a reset caused by the error would
        // show.
        vpn.applyStatus(QVariantMap { { "status", "running" } });
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        // Raises the stream's error directly. It ends up as one log line with the code and the
        // message, and leaves the state alone, since an error in the stream says nothing about the
        // tunnel.
        Q_EMIT host.eventChannel(kEvents)->error(QStringLiteral("STREAM"), QStringLiteral("the service went away"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vpn.status(), VpnStatus::running);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().constFirst().contains(QStringLiteral("STREAM: the service went away")));
    }

    // Only an explicit true grants permission. The last two rows differ in kind, one being a
    // variant that holds a null pointer and the other an invalid variant, and both count as
    // refused.
    void prepareAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("granted");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << false;
        QTest::newRow("absent") << QVariant() << false;
    }

    void prepareAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, granted);
        PlatformFlags::setAndroid(true);
        FakeHost host;
        host.setAnswer(kVpn, QStringLiteral("prepare"), answer);
        VpnConnection vpn(&host);
        QCOMPARE(QCoro::waitFor(vpn.prepare()), granted);
        QCOMPARE(host.callsTo(kVpn, QStringLiteral("prepare")).size(), 1);
    }

    // The flag stays off, so prepare gives true by itself and must leave the given host untouched.
    void desktopNeedsNoPermission()
    {
        FakeHost host;
        VpnConnection vpn(&host);
        QVERIFY(QCoro::waitFor(vpn.prepare()));
        QVERIFY(host.calls().isEmpty());
    }

    void startAndroidSetsStartingThenWaitsForTheHost()
    {
        PlatformFlags::setAndroid(true);
        FakeHost host;
        host.setAnswer(kVpn, QStringLiteral("start"), QVariant(true));
        VpnConnection vpn(&host);
        // Starts from an error, so that the check below can show that a new start removes the old
        // text.
        vpn.applyStatus(QVariantMap { { "status", "error" }, { "error", "старое" } });
        QSignalSpy changed(&vpn, &VpnConnection::changed);

        AndroidStart start;
        start.config = QStringLiteral("{}");
        start.server = QStringLiteral("Германия");
        start.splitApps = { QStringLiteral("org.example.a") };
        QCoro::waitFor(vpn.startAndroid(start));
        // The one signal comes from the connection itself when it sets starting. The host's true
        // only answers the call; running has to arrive as an event.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vpn.status(), VpnStatus::starting);
        QCOMPARE(vpn.serverId(), std::optional<QString>(QStringLiteral("Германия")));
        QVERIFY(!vpn.error());

        const auto calls = host.callsTo(kVpn, QStringLiteral("start"));
        QCOMPARE(calls.size(), 1);
        const QVariantMap args = calls[0].arguments.toMap();
        QCOMPARE(args.value("server").toString(), QStringLiteral("Германия"));
        QCOMPARE(args.value("splitApps").toStringList(), QStringList { QStringLiteral("org.example.a") });
        // No check endpoint goes out as null, not as an absent key.
        QVERIFY(args.contains("check"));
        QVERIFY(args.value("check").isNull());
        // The field was not set above, so its default in AndroidStart goes out as -1 instead of
        // being left out.
        QCOMPARE(args.value("pingMs").toInt(), -1);
    }

    void startAndroidFailureReachesTheCaller()
    {
        PlatformFlags::setAndroid(true);
        FakeHost host;
        // The explicit return type is needed: a body that only throws would otherwise be deduced
        // as void.
        host.setAnswer(kVpn, QStringLiteral("start"), [](const QVariant&) -> QVariant {
            throw PlatformException(QStringLiteral("START"), QStringLiteral("нет сервиса"));
        });
        VpnConnection vpn(&host);
        AndroidStart start;
        start.server = QStringLiteral("A");
        // The lambda is a temporary, and its coroutine reaches vpn through it after each
        // suspension. That holds because waitFor finishes within the same full expression, while
        // the lambda still exists.
        const auto failure = QCoro::waitFor([&]() -> QCoro::Task<QString> {
            try {
                co_await vpn.startAndroid(start);
            } catch (const PlatformException& e) {
                co_return e.message();
            }
            // Reached only if no exception came; the empty text then fails the comparison below.
            co_return QString();
        }());
        QCOMPARE(failure, QStringLiteral("нет сервиса"));
        // Stays starting until the host says otherwise.
        QCOMPARE(vpn.status(), VpnStatus::starting);
    }

    void stopAndroidSendsTheReason()
    {
        PlatformFlags::setAndroid(true);
        FakeHost host;
        // The answer carries no value; it only lets the call succeed.
        host.setAnswer(kVpn, QStringLiteral("stop"), QVariant());
        VpnConnection vpn(&host);
        vpn.applyStatus(QVariantMap { { "status", "running" } });
        QCoro::waitFor(vpn.stop(QStringLiteral("power button")));
        const auto calls = host.callsTo(kVpn, QStringLiteral("stop"));
        QCOMPARE(calls.size(), 1);
        // The whole map is compared, so the reason under why must be the only argument.
        QCOMPARE(calls[0].arguments.toMap(), (QVariantMap { { "why", "power button" } }));
        // Nothing sets stopped locally on Android.
        QCOMPARE(vpn.status(), VpnStatus::running);
    }

    // Both totals must be present, numeric and not negative, or the result is empty as a whole. A
    // half-usable answer is not passed on.
    void androidTraffic_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx"); // -1: none expected
        // Fractions are cut here too: 20.7 becomes 20.
        QTest::newRow("both") << QVariant(QVariantMap { { "rx", 1500 }, { "tx", 20.7 } }) << false << qint64(1500)
                              << qint64(20);
        // Zero is a valid total and must not be taken for a missing one.
        QTest::newRow("zeros") << QVariant(QVariantMap { { "rx", 0 }, { "tx", 0 } }) << false << qint64(0) << qint64(0);
        // Five billion does not fit in 32 bits, so the counters must be 64 bits wide all the way.
        QTest::newRow("large") << QVariant(QVariantMap { { "rx", qlonglong(5'000'000'000) }, { "tx", 1 } }) << false
                               << qint64(5'000'000'000) << qint64(1);
        QTest::newRow("tx missing") << QVariant(QVariantMap { { "rx", 10 } }) << false << qint64(-1) << qint64(-1);
        QTest::newRow("rx negative") << QVariant(QVariantMap { { "rx", -3 }, { "tx", 4 } }) << false << qint64(-1)
                                     << qint64(-1);
        QTest::newRow("null answer") << QVariant::fromValue(nullptr) << false << qint64(-1) << qint64(-1);
        // Text is not converted, even when it holds digits.
        QTest::newRow("not numbers") << QVariant(QVariantMap { { "rx", "1" }, { "tx", "2" } }) << false << qint64(-1)
                                     << qint64(-1);
        // An exception from the host turns into an empty result here, unlike in startAndroid,
        // where it reaches the caller.
        QTest::newRow("call fails") << QVariant() << true << qint64(-1) << qint64(-1);
    }

    void androidTraffic()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, fails);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        PlatformFlags::setAndroid(true);
        FakeHost host;
        if (fails) {
            host.setAnswer(kVpn, QStringLiteral("traffic"),
                [](const QVariant&) -> QVariant { throw PlatformException(QStringLiteral("X"), QStringLiteral("y")); });
        } else {
            host.setAnswer(kVpn, QStringLiteral("traffic"), answer);
        }
        VpnConnection vpn(&host);
        const auto totals = QCoro::waitFor(vpn.trafficTotals());
        // A negative rx marks the rows that expect no totals; tx is then not looked at.
        if (rx < 0) {
            QVERIFY(!totals);
        } else {
            QVERIFY(totals);
            QCOMPARE(totals->first, rx);
            QCOMPARE(totals->second, tx);
        }
    }

    void linuxServiceStandinRunsAndStops()
    {
        PlatformFlags::setAndroid(true);
        FakeClock clock;
        FakeHost host;
        // Has to exist before prepare is called, because it supplies the host's answers; no
        // setAnswer is used in this test.
        VpnServiceStandin service(host, clock);
        VpnConnection vpn(&host);
        QVERIFY(QCoro::waitFor(vpn.prepare()));
        AndroidStart start;
        start.server = QStringLiteral("Финляндия");
        start.check = QStringLiteral("30000|u|p");
        QCoro::waitFor(vpn.startAndroid(start));
        QCOMPARE(vpn.status(), VpnStatus::starting);
        // Running comes as a later event, so it is polled for, while starting above was set before
        // the call returned.
        VORN_TRY_COMPARE(vpn.status(), VpnStatus::running);
        QCOMPARE(vpn.serverId(), start.server);
        QCOMPARE(vpn.check(), start.check);
        // The fake clock is not advanced in this test, so the start time equals its current
        // reading exactly.
        QCOMPARE(vpn.since()->toMSecsSinceEpoch(), clock.nowMs());
        QCOMPARE(QCoro::waitFor(vpn.trafficTotals()), std::optional<TrafficTotals>(TrafficTotals { 0, 0 }));
        QCoro::waitFor(vpn.stop(QStringLiteral("power button")));
        VORN_TRY_COMPARE(vpn.status(), VpnStatus::stopped);
        QVERIFY(!vpn.serverId());
    }

    void desktopHandsOverToTheDriver()
    {
        FakeHost host;
        VpnConnection vpn(&host);
        auto driver = std::make_unique<test::RecordingDriver>();
        // The connection takes ownership of the driver below. This pointer keeps access to the
        // records and is valid as long as vpn holds the driver.
        auto* recording = driver.get();
        recording->totals = TrafficTotals { 7, 9 };
        vpn.setDesktopDriver(std::move(driver));
        vpn.applyStatus(QVariantMap { { "status", "error" }, { "error", "old" } });

        QSignalSpy changed(&vpn, &VpnConnection::changed);
        QCoro::waitFor(
            vpn.startDesktop(QStringLiteral("1|u|p"), QStringLiteral("{config}"), QStringLiteral("A"), true));
        // The driver sends no report of its own, so the one signal and the starting state come
        // from the connection.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vpn.status(), VpnStatus::starting);
        QVERIFY(!vpn.error());
        QCOMPARE(recording->starts.size(), 1);
        QCOMPARE(recording->starts[0].check, QStringLiteral("1|u|p"));
        QCOMPARE(recording->starts[0].config, QStringLiteral("{config}"));
        QCOMPARE(recording->starts[0].serverId, QStringLiteral("A"));
        QVERIFY(recording->starts[0].tun);

        QCoro::waitFor(vpn.stop(QStringLiteral("quit")));
        QCOMPARE(recording->stops, QStringList { QStringLiteral("quit") });
        QCOMPARE(QCoro::waitFor(vpn.trafficTotals()), std::optional<TrafficTotals>(TrafficTotals { 7, 9 }));
        // A failing driver gives an empty result instead of an exception, the same as a failed
        // host call on Android.
        recording->failTraffic = true;
        QVERIFY(!QCoro::waitFor(vpn.trafficTotals()));
        // Nothing went to the host's channel on the desktop.
        QVERIFY(host.calls().isEmpty());
    }

    // Without a driver a start is dropped entirely. The state does not even change to starting,
    // which nobody would be there to end.
    void desktopWithoutDriverDoesNothing()
    {
        VpnConnection vpn(nullptr);
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        QCoro::waitFor(vpn.startDesktop(std::nullopt, QStringLiteral("{}"), QStringLiteral("A"), false));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vpn.status(), VpnStatus::stopped);
        QVERIFY(!QCoro::waitFor(vpn.trafficTotals()));
    }

    void coreManagerReportsIntoTheConnection()
    {
        // The real manager behind the driver: before any run it reads no
        // counters, and its published reports become the connection's state.
        FakeClock clock;
        DesktopPaths paths;
        // Nothing exists at this path, so the manager finds no helper to talk to.
        paths.helperSocket = QStringLiteral("/nonexistent/vorn-test.sock");
        VpnConnection vpn(nullptr);
        // The driver reports into vpn, and vpn owns the driver, so the connection has to exist
        // first and the driver ends with it.
        vpn.setDesktopDriver(makeDesktopCoreDriver(vpn, &clock, paths));
        QVERIFY(!QCoro::waitFor(vpn.trafficTotals()));
        QSignalSpy changed(&vpn, &VpnConnection::changed);
        QCoro::waitFor(vpn.stop(QStringLiteral("quit")));
        // The state was stopped from the beginning, so only the signal proves that a report came
        // through. The number of reports for one stop is left open.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(vpn.status(), VpnStatus::stopped);
    }
};

// Nothing here opens a window; an application object with an event loop is enough for the
// coroutines and the polling checks.
QTEST_GUILESS_MAIN(TestVpnConnection)
#include "tst_vpnconnection.moc"
