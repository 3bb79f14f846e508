/*
 * Runs createAppController with a fake host, a fake clock and a store in a temporary folder, then
 * checks the order of its steps and what the controller and the log hold afterwards. The options
 * method fills in a StartupOptions, and tests replace its hooks to record or change something at a
 * known point of the start. Clock, log and folder are shared by the whole class, so the log is
 * cleared before each test and file names are numbered. The later tests cover the start line, the
 * delayed internet checks, the clearing of a stale system proxy and the licence list.
 */
#include "core/appcontroller.h"
#include "peers/eventwait.h"
#include "store/applog.h"
#include "base/licences.h"
#include "store/settingsstore.h"
#include "core/startup.h"
#include "peers/connectfixture.h"
#include "peers/fakehelper.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// Restores the desktop code path however a test ends.
struct AndroidPath {
    explicit AndroidPath(bool on) { PlatformFlags::setAndroid(on); }
    // Sets false rather than the earlier value, so one guard inside another would end the Android
    // path for both.
    ~AndroidPath() { PlatformFlags::setAndroid(false); }
};

struct EnvGuard {
    EnvGuard(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    ~EnvGuard() { qunsetenv(m_name); }
    const char* m_name;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Moves only when a test calls advance, and keeps its time from one test to the next; due
    // times are therefore compared relative to nowMs, not to zero.
    FakeClock m_clock;
    // Not passed to the start, yet the start's lines appear in it: code that logs finds the
    // existing AppLog by itself. Declared after the clock it uses, so it is destroyed first.
    std::unique_ptr<AppLog> m_log;
    // Numbers both the store files and the helper sockets. Each call takes the next number, such
    // as store1.json and then store2.json, so no test or row opens a file left by an earlier one.
    int m_storeCount = 0;

    // The result points to host and refers to steps, so both must live until the start has
    // finished.
    StartupOptions options(FakeHost& host, QStringList& steps)
    {
        StartupOptions o;
        o.clock = &m_clock;
        o.host = &host;
        o.storePath = m_dir.filePath(QStringLiteral("store%1.json").arg(++m_storeCount));
        o.package = { QStringLiteral("2.0.0"), QStringLiteral("41"), QStringLiteral("local.vorn.vorn") };
        o.onStep = [&steps](const QString& step) { steps << step; };
        // Nothing leaves the machine: the internet check asks a closed loopback port.
        o.configureController = [](AppController& c) {
            c.setConnectivityCheckUrl(QUrl(QStringLiteral("http://127.0.0.1:9/generate_204")));
        };
        return o;
    }

private Q_SLOTS:
    void initTestCase() { m_log = std::make_unique<AppLog>(&m_clock, QString()); }
    void init() { m_log->clear(); }

    // The list mixes step names reported through onStep with entries added by the hooks. A hook's
    // entry stands before the step it belongs to, which shows that a step is reported after its
    // work: domain seam comes before domain config, and reload seam before cached subscription.
    void orderOfTheStart()
    {
        FakeHost host;
        QStringList steps;
        StartupOptions o = options(host, steps);
        o.migrateSettings = [&](SettingsStore& s) {
            s.setSubscriptionUrl(QStringLiteral("https://sub.example/k")); // what the legacy migration carries over
            steps << QStringLiteral("migrate seam");
        };
        // Begins as true so that the check below also fails when the domain hook is not called at
        // all.
        bool migratedBeforeDomain = true;
        o.loadStoredDomainConfig = [&](SettingsStore& s) -> QCoro::Task<> {
            migratedBeforeDomain = s.subscriptionUrl().has_value();
            steps << QStringLiteral("domain seam");
            co_return;
        };
        QString lastLineAtReload;
        std::optional<QString> linkAtReload;
        o.seams.loadCachedSubscription = [&](AppController& c) -> QCoro::Task<> {
            // With an empty log the index is -1, for which value() gives an empty string; the
            // comparison below then fails without an out-of-range read.
            lastLineAtReload = m_log->lines().value(m_log->lines().size() - 1);
            linkAtReload = c.settings().subscriptionUrl();
            steps << QStringLiteral("reload seam");
            co_return;
        };

        // waitFor runs the event loop until the start is done, so the locals that the hooks hold
        // by reference are still there on every call.
        auto controller = QCoro::waitFor(createAppController(std::move(o)));
        QVERIFY(controller);
        QCOMPARE(steps,
            (QStringList { QStringLiteral("settings"), QStringLiteral("domain seam"), QStringLiteral("domain config"),
                QStringLiteral("migrate seam"), QStringLiteral("migrations"), QStringLiteral("device"),
                QStringLiteral("vpn"), QStringLiteral("controller"), QStringLiteral("status listener"),
                QStringLiteral("platform"), QStringLiteral("start line"), QStringLiteral("reload seam"),
                QStringLiteral("cached subscription") }));
        // The domain config is read before the migration, when the link is not stored yet; at the
        // reload, two groups of steps later, it is.
        QVERIFY(!migratedBeforeDomain);
        QCOMPARE(linkAtReload, std::optional<QString>(QStringLiteral("https://sub.example/k")));
        QVERIFY2(lastLineAtReload.endsWith(QStringLiteral(" I/App: start 2.0.0+41, Mac, macOS ") + desktopOsVersion()),
            qPrintable(lastLineAtReload));
        QCOMPARE(controller->version(), QStringLiteral("2.0.0"));
        QCOMPARE(controller->client().device.model, QStringLiteral("Mac"));
        QCOMPARE(controller->client().hwid.size(), 36);
        QVERIFY(!controller->isPreview());
        QCOMPARE(controller->androidSdk(), 0);
        QVERIFY(host.calls().isEmpty()); // the desktop path asks the host nothing
    }

    void legacySettingsMigratedBeforeTheController()
    {
        FakeHost host;
        QStringList steps;
        StartupOptions o = options(host, steps);
        {
            // The value is flushed and the store closed at the end of this block, before
            // createAppController opens the same file.
            KeyValueStore kv(o.storePath);
            kv.setString(QStringLiteral("vorn_subscriptions"), QStringLiteral("[{\"url\":\"https://sub.example/k\"}]"));
            kv.flush();
        }
        std::optional<QString> linkWhenBuilt;
        // Replaces the hook from options, so the loopback address has to be set here again.
        // Reading the link inside the hook shows that the migration came before the controller was
        // configured, not merely before the start ended.
        o.configureController = [&](AppController& c) {
            c.setConnectivityCheckUrl(QUrl(QStringLiteral("http://127.0.0.1:9/generate_204")));
            linkWhenBuilt = c.settings().subscriptionUrl();
        };
        auto controller = QCoro::waitFor(createAppController(std::move(o)));
        QCOMPARE(linkWhenBuilt, std::optional<QString>(QStringLiteral("https://sub.example/k")));
        QVERIFY(controller->hasSubscriptionUrl());
    }

    void statusDuringStartReachesController()
    {
        AndroidPath android(true);
        FakeHost host;
        QStringList steps;
        StartupOptions o = options(host, steps);
        int deviceCalls = 0;
        // The host reports a tunnel that outlived the last run while it
        // answers the device queries that follow the controller's creation.
        host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("device"), [&](const QVariant&) {
            // The first query supplies the model and release before the controller is built. The
            // second follows its creation, so the event sent from here arrives while the start is
            // still under way and is lost unless the status listener is already in place.
            if (++deviceCalls == 2) {
                host.sendEvent(QStringLiteral("vorn/vpn/events"),
                    QVariantMap { { QStringLiteral("status"), QStringLiteral("running") },
                        { QStringLiteral("server"), QStringLiteral("NL") },
                        { QStringLiteral("check"), QStringLiteral("23456|u|p") } });
            }
            // The fraction checks the conversion of sdk: 35.7 is cut to 35, not rounded to 36.
            return QVariantMap { { QStringLiteral("model"), QStringLiteral("Pixel 8") },
                { QStringLiteral("release"), QStringLiteral("15") }, { QStringLiteral("sdk"), 35.7 },
                { QStringLiteral("tv"), true } };
        });
        auto controller = QCoro::waitFor(createAppController(std::move(o)));
        QCOMPARE(controller->lastStatus(), std::optional<VpnStatus>(VpnStatus::running));
        QVERIFY(controller->checkEndpoint());
        // The port is the part of the check text before the first bar.
        QCOMPARE(controller->checkEndpoint()->port(), 23456);
        QVERIFY(controller->tunnelChecking()); // the health check of the reported tunnel started
        QVERIFY(m_log->lines().join(u'\n').contains(QStringLiteral("I/VPN: running (NL)")));
        QCOMPARE(controller->androidSdk(), 35);
        QVERIFY(controller->isTv());
        // The running report came in during the device query, so its log line stands before the
        // start line, which remains the last.
        QVERIFY(m_log->lines().last().endsWith(QStringLiteral("I/App: start 2.0.0+41, Pixel 8, Android 15")));
    }

    // The start survives both kinds of bad answer. The null one leaves the model as Android with
    // an empty release, and the exception on later calls leaves sdk at 0 and the TV flag off.
    void androidQueriesFailSoftly()
    {
        AndroidPath android(true);
        FakeHost host;
        QStringList steps;
        StartupOptions o = options(host, steps);
        int calls = 0;
        host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("device"), [&](const QVariant&) -> QVariant {
            if (++calls > 1)
                throw PlatformException(QStringLiteral("busy"), QStringLiteral("no"));
            return QVariant(); // a null answer counts as an empty map
        });
        auto controller = QCoro::waitFor(createAppController(std::move(o)));
        QCOMPARE(controller->client().device, (DeviceInfo { QStringLiteral("Android"), QString() }));
        QCOMPARE(controller->androidSdk(), 0);
        QVERIFY(!controller->isTv());
    }

    void startLineForms_data()
    {
        QTest::addColumn<bool>("android");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("desktop") << false << "7"
                                 << "start 2.0.0+7, Mac, macOS 14.5";
        QTest::newRow("empty build keeps the plus") << false << ""
                                                    << "start 2.0.0+, Mac, macOS 14.5";
        // The flag changes only the system's name; the model is taken from the argument, which is
        // why Mac stands next to Android.
        QTest::newRow("android") << true << "7"
                                 << "start 2.0.0+7, Mac, Android 14.5";
    }
    void startLineForms()
    {
        QFETCH(bool, android);
        QFETCH(QString, build);
        QFETCH(QString, line);
        AndroidPath path(android);
        QCOMPARE(
            startLine({ QStringLiteral("2.0.0"), build, {} }, { QStringLiteral("Mac"), QStringLiteral("14.5") }), line);
    }

    void previewPackage()
    {
        FakeHost host;
        QStringList steps;
        StartupOptions o = options(host, steps);
        o.package.packageName = QStringLiteral("local.vorn.vorn.preview");
        int fetches = 0;
        // Only counts the requests, so the test can tell that a preview package does not ask for a
        // release.
        o.seams.fetchLatestRelease = [&](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            ++fetches;
            co_return std::nullopt;
        };
        auto controller = QCoro::waitFor(createAppController(std::move(o)));
        QVERIFY(controller->isPreview());
        // Waits for start() to finish, so a request made during it would already be counted.
        QCoro::waitFor(controller->start());
        QCOMPARE(fetches, 0);
    }

    // Three ways to the same single start: a drawn frame, the end of the longest wait when no
    // frame is reported, and a window that is not shown at all.
    void internetChecksStartAfterTheFirstFrame_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("after the first frame") << true << true;
        QTest::newRow("no frame comes") << true << false;
        QTest::newRow("started hidden") << false << false;
    }
    void internetChecksStartAfterTheFirstFrame()
    {
        QFETCH(bool, shown);
        QFETCH(bool, drawn);
        test::StatusServer target(&m_clock);
        QVERIFY(target.start());
        FakeHost host;
        QStringList steps;
        StartupOptions o = options(host, steps);
        o.configureController = [&](AppController& c) { c.setConnectivityCheckUrl(target.url()); };
        auto controller = QCoro::waitFor(createAppController(std::move(o)));
        QVERIFY(controller);
        // Started, the checks keep their 20 s timer on the clock.
        const auto checkTimers
            = [&] { return m_clock.dueTimes().count(m_clock.nowMs() + kInternetCheckInterval.count()); };
        QCOMPARE(checkTimers(), 0);

        QQuickWindow window;
        window.resize(200, 100);
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        if (shown)
            window.show();
        startInternetChecksAfterFirstFrame(*controller, window);
        // The call itself starts nothing, not even for a hidden window; there the checks begin on
        // a later turn of the event loop, without the clock moving.
        QCOMPARE(checkTimers(), 0);
        // Removing the connection by its receiver works because the controller is its context
        // object. The spy on the same signal stays connected.
        if (shown && !drawn) {
            // The frame never reaches the controller: the latest wait starts them.
            QVERIFY(QObject::disconnect(&window, &QQuickWindow::frameSwapped, controller.get(), nullptr));
            // Stops one millisecond short of the limit to show that the wait lasts its full
            // length; the next millisecond ends it.
            m_clock.advance(kFirstFrameWait - 1ms);
            QCOMPARE(checkTimers(), 0);
            m_clock.advance(1ms);
            QCOMPARE(checkTimers(), 1);
        }
        VORN_TRY_COMPARE(target.hits(), 1);
        if (drawn)
            QVERIFY(swapped.count() > 0);
        VORN_TRY_COMPARE(controller->internetOk(), std::optional<bool>(true));

        // Started once, whatever comes later: the frame, the latest wait.
        const qint64 startedAt = target.times().constFirst();
        // A shown window does draw in the end, also in the row where the controller no longer
        // hears of it. Waiting for the frame here gives a second start the chance to happen.
        VORN_TRY_VERIFY(!shown || swapped.count() > 0);
        m_clock.advance(kFirstFrameWait);
        const QList<qint64> due = m_clock.dueTimes();
        // A start at time t leaves a timer due at t plus the interval. A second start, set off by
        // the longest wait, would leave one due at t plus the wait plus the interval. The two
        // counts must add up to 1.
        QCOMPARE(due.count(startedAt + kInternetCheckInterval.count())
                + due.count(startedAt + kFirstFrameWait.count() + kInternetCheckInterval.count()),
            1);
        if (!shown)
            QCOMPARE(swapped.count(), 0);
    }

    // The helper is asked for its version before it is told to clear the proxy. Without a helper
    // no operation is recorded and the call still has to return.
    void staleSystemProxyCleared_data()
    {
        QTest::addColumn<bool>("helperRuns");
        QTest::addColumn<QStringList>("ops");
        QTest::newRow("helper answers") << true
                                        << QStringList { QStringLiteral("version"), QStringLiteral("clear_proxy") };
        QTest::newRow("no helper") << false << QStringList {};
    }
    void staleSystemProxyCleared()
    {
        QFETCH(bool, helperRuns);
        QFETCH(QStringList, ops);
        DesktopPaths paths;
        paths.helperSocket = m_dir.filePath(QStringLiteral("h%1.sock").arg(++m_storeCount));
        // Created in both rows so that ops() can be read, but it listens only in the first; in the
        // other nothing answers at the socket path.
        test::FakeHelper helper(paths.helperSocket);
        if (helperRuns) {
            QVERIFY(helper.listen());
            helper.answerVersion(QStringLiteral("7"));
        }
        // The exchange goes over a real socket, so any waiting needs a clock that runs by itself;
        // the fake one would stand still.
        SystemClock clock;
        QElapsedTimer elapsed;
        elapsed.start();
        test::finish(clearStaleSystemProxy(paths, &clock));
        QCOMPARE(helper.ops(), ops);
        // Bounds the wait in real time, so a missing helper cannot hold up the start for long.
        QVERIFY(elapsed.elapsed() < 3000);
    }

    void licencesInOrder()
    {
        LicenceRegistry registry;
        // The macro and the relative path are joined by the compiler, so the macro must expand to
        // a string literal.
        registerLicences(registry, QStringLiteral(VORN_TEST_DATA_DEFAULT "/../../assets/licenses/vorn-core.txt"));
        QStringList packages;
        for (const LicenceEntry& e : registry.entries())
            packages << e.package;
        QCOMPARE(packages,
            (QStringList { QStringLiteral("vorn-core"), QStringLiteral("domain-list-community (geosite)"),
                QStringLiteral("Re:filter (geoip: REFILTER)"), QStringLiteral("geoip: RU, IR"),
                QStringLiteral("Onest") }));
        // The indexes rely on the order just compared: 0 is vorn-core, 3 is geoip: RU, IR and 4 is
        // Onest. A new entry in between shifts them.
        QVERIFY(registry.entries().at(0).text().startsWith(QStringLiteral("vorn-core")));
        QVERIFY(registry.entries().at(3).text().contains(QStringLiteral("delegated-ripencc-extended")));
        QVERIFY(registry.entries().at(4).text().contains(QStringLiteral("SIL Open Font License, Version 1.1")));
    }
};

// QQuickWindow needs a GUI application object, which the guiless variant would not create.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
