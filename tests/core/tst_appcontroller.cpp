#include "config/userproxy.h"
#include "core/appcontroller.h"
#include "base/appcontroller_downloads.h"
#include "measure/engine/latencyprobe.h"
#include "store/applog.h"
#include "store/settingsstore.h"
#include "peers/controllertasks.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "service/serviceendpoints.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>
#include <qcorotimer.h>

using namespace vorn;
using vorn::test::failureOf;
using namespace std::chrono_literals;

namespace {

Location plainLocation(const QString& name)
{
    return Location(name, nlohmann::ordered_json::parse(R"({"outbounds":[{"protocol":"vless","tag":"proxy"}]})"));
}

QVariantMap statusMap(const QString& status, const QString& server = {}, const QString& check = {})
{
    QVariantMap map { { QStringLiteral("status"), status } };
    if (!server.isEmpty())
        map.insert(QStringLiteral("server"), server);
    if (!check.isEmpty())
        map.insert(QStringLiteral("check"), check);
    return map;
}

} // namespace

class TestAppController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<AppController> m_controller;
    int m_refreshes = 0;
    bool m_lastSilent = false;

    AppController& make()
    {
        m_controller.reset();
        const QString path = m_dir.filePath(QStringLiteral("settings.json"));
        QFile::remove(path);
        auto store = std::make_unique<KeyValueStore>(path);
        auto settings = std::make_unique<SettingsStore>(store.get(), &m_clock);
        auto* vpn = new VpnConnection(&m_host);
        m_controller = std::make_unique<AppController>(
            std::move(store), std::move(settings), vpn, ClientInfo { QStringLiteral("2.0.0"), {}, {} }, &m_clock);
        m_controller->setVersion(QStringLiteral("2.0.0"));
        connect(vpn, &VpnConnection::changed, m_controller.get(), &AppController::onVpnStatusChanged);
        m_refreshes = 0;
        auto& seams = m_controller->seams();
        seams.refreshSubscription = [this](AppController&, bool silent) -> QCoro::Task<> {
            ++m_refreshes;
            m_lastSilent = silent;
            co_return;
        };
        m_log->clear();
        return *m_controller;
    }

    QStringList journal(const QString& tag) const
    {
        QStringList out;
        const QString marker = u'/' + tag + QStringLiteral(": ");
        for (const QString& line : m_log->lines())
            if (const auto at = line.indexOf(marker); at >= 0)
                out << line.mid(at + marker.size());
        return out;
    }

private Q_SLOTS:
    void initTestCase() { m_log = std::make_unique<AppLog>(&m_clock, QString()); }

    void changeSettingBumpsRevisionAndNotifiesOnce()
    {
        AppController& c = make();
        QSignalSpy changed(&c, &AppController::changed);
        QSignalSpy revision(&c, &AppController::settingsRevisionChanged);
        QCoro::waitFor(
            c.changeSetting(std::function<QCoro::Task<>(SettingsStore&)>([](SettingsStore& s) -> QCoro::Task<> {
                s.setHaptics(false);
                co_return;
            })));
        QCOMPARE(c.settingsRevision(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(revision.count(), 1);
        QVERIFY(!c.hapticsEnabled());
        QCOMPARE(c.settings().haptics(), false);
    }

    void failingSetterLeavesRevision()
    {
        AppController& c = make();
        QSignalSpy changed(&c, &AppController::changed);
        const auto failure = QCoro::waitFor(failureOf(c.changeSetting(
            std::function<void(SettingsStore&)>([](SettingsStore&) { throw std::runtime_error("disk full"); }))));
        QCOMPARE(failure, std::optional<QString>(QStringLiteral("disk full")));
        QCOMPARE(c.settingsRevision(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void operationsNotifyOnceAtTheirEnd_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("setDesktopMode to proxy") << 0;
        QTest::newRow("setAdvancedMode") << 1;
        QTest::newRow("reloadAfterImport") << 2;
        QTest::newRow("skipUpdateVersion") << 3;
        QTest::newRow("setAutoUpdate") << 4;
        QTest::newRow("status report") << 6;
        QTest::newRow("setCrashReportsConsent") << 7;
    }
    void operationsNotifyOnceAtTheirEnd()
    {
        QFETCH(int, operation);
        AppController& c = make();
        QSignalSpy changed(&c, &AppController::changed);
        switch (operation) {
        case 0:
            QCoro::waitFor(c.setDesktopMode(false));
            QCOMPARE(c.settings().desktopTunMode(), false);
            break;
        case 1:
            QCoro::waitFor(c.setAdvancedMode(true));
            QVERIFY(c.settings().advancedMode());
            break;
        case 2:
            QCoro::waitFor(c.reloadAfterImport());
            QCOMPARE(c.settingsRevision(), 1);
            break;
        case 3:
            c.skipUpdateVersion(QStringLiteral("2.1.0"));
            QCOMPARE(c.settings().skippedUpdate(), std::optional<QString>(QStringLiteral("2.1.0")));
            break;
        case 4:
            c.setAutoUpdate(false);
            QVERIFY(!c.settings().autoUpdate());
            break;
        case 6:
            c.vpn()->applyStatus(statusMap(QStringLiteral("starting"), QStringLiteral("A")));
            break;
        case 7:
            c.setCrashReportsConsent(true);
            break;
        }
        QCOMPARE(changed.count(), 1);
    }

    void desktopModeAlreadyStoredDoesNothing()
    {
        AppController& c = make();
        QSignalSpy changed(&c, &AppController::changed);
        QCoro::waitFor(c.setDesktopMode(true)); // TUN is the default
        QCOMPARE(changed.count(), 0);
        QVERIFY(!c.settings().store()->contains(QStringLiteral("vorn2_desktop_mode")));
    }

    void statusJournalAndRepeats()
    {
        AppController& c = make();
        QSignalSpy changed(&c, &AppController::changed);
        c.vpn()->applyStatus(statusMap(QStringLiteral("starting"), QStringLiteral("NL")));
        c.vpn()->applyStatus(statusMap(QStringLiteral("starting"), QStringLiteral("DE"))); // same status
        c.vpn()->applyStatus(QVariantMap { { QStringLiteral("status"), QStringLiteral("error") },
            { QStringLiteral("error"), QStringLiteral("port busy") } });
        c.vpn()->applyStatus(QVariantMap {});
        QCOMPARE(journal(QStringLiteral("VPN")),
            (QStringList {
                QStringLiteral("starting (NL)"), QStringLiteral("error: port busy"), QStringLiteral("stopped") }));
        QCOMPARE(changed.count(), 4);
        QVERIFY(m_log->lines().at(1).contains(QStringLiteral(" E/VPN: ")));
    }

    void runningAdoptsCheckEndpoint()
    {
        AppController& c = make();
        c.vpn()->applyStatus(statusMap(QStringLiteral("running"), QStringLiteral("NL"), QStringLiteral("20001|u|p")));
        QCoro::waitFor(QCoro::sleepFor(0ms));
        QVERIFY(c.checkEndpoint());
        QCOMPARE(c.checkEndpoint()->serialize(), QStringLiteral("20001|u|p"));
        QVERIFY(c.tunnelChecking());

        // Stopped, then running again without a check text: the endpoint stays.
        c.vpn()->applyStatus(statusMap(QStringLiteral("stopped")));
        c.vpn()->applyStatus(statusMap(QStringLiteral("running"), QStringLiteral("NL")));
        QCOMPARE(c.checkEndpoint()->serialize(), QStringLiteral("20001|u|p"));
        QVERIFY(c.tunnelChecking());
        QCOMPARE(c.tunnelProxyDirective(), std::optional<QString>(QStringLiteral("PROXY u:p@127.0.0.1:20001")));
    }

    void switchingAndHealthFlags_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("switchingAfter");
        QTest::newRow("starting keeps the switch") << "starting" << true;
        QTest::newRow("stopping keeps the switch") << "stopping" << true;
        QTest::newRow("running clears it") << "running" << false;
        QTest::newRow("stopped clears it") << "stopped" << false;
        QTest::newRow("error clears it") << "error" << false;
    }
    void switchingAndHealthFlags()
    {
        QFETCH(QString, status);
        QFETCH(bool, switchingAfter);
        AppController& c = make();
        if (status != u"running")
            c.vpn()->applyStatus(statusMap(QStringLiteral("running")));
        c.setTunnelChecking(true);
        c.setTunnelOk(true);
        c.setSwitchingLocation(true);
        const int generation = c.checkGeneration();
        c.vpn()->applyStatus(statusMap(status));
        QCOMPARE(c.switchingLocation(), switchingAfter);
        if (status != u"running") {
            QVERIFY(!c.tunnelChecking());
            QVERIFY(!c.tunnelOk());
            QCOMPARE(c.checkGeneration(), generation + 1);
        }
    }

    void pingResults()
    {
        AppController& c = make();
        const Location proxy(QStringLiteral("Мой"), nlohmann::ordered_json::object(), std::nullopt,
            QStringLiteral("socks5://u:p@10.0.0.1:1080#Мой"));
        // Keyed without the credentials, so that they are not stored twice.
        const QString key = exitCountryKey(*proxy.proxyLink());
        QVERIFY(!key.contains(QStringLiteral("u:p")));
        c.storePingResult(proxy, PingResult { 120, {}, QStringLiteral("NL") });
        QCOMPARE(c.exitCountries().value(key), QStringLiteral("NL"));
        QCOMPARE(c.settings().exitCountries().value(key), QStringLiteral("NL"));

        const Location a = plainLocation(QStringLiteral("A"));
        c.settings().setPingMethod(QStringLiteral("speed"));
        c.storePingResult(a, PingResult { {}, 55.5, {} });
        QCOMPARE(c.speeds().value(QStringLiteral("A")), std::optional<double>(55.5));
        QCOMPARE(c.pings().value(QStringLiteral("A")), std::optional<int>(0));
        c.settings().setPingMethod(QStringLiteral("icmp"));
        c.storePingResult(a, PingResult {});
        QVERIFY(c.pings().contains(QStringLiteral("A")));
        QCOMPARE(c.pings().value(QStringLiteral("A")), std::optional<int>());
    }

    void pingRunIsGuarded()
    {
        AppController& c = make();
        c.setLocations({ plainLocation(QStringLiteral("A")), plainLocation(QStringLiteral("B")) });
        int runs = 0;
        QSet<QString> seenBusy;
        c.probes().options().measure = [&](Location, PingSettings) -> QCoro::Task<PingResult> {
            if (runs++ == 0)
                seenBusy = c.pinging();
            co_await QCoro::sleepFor(20ms);
            co_return PingResult { 10, {}, {} };
        };
        QSignalSpy changed(&c, &AppController::changed);
        auto first = c.pingLocations();
        QCoro::waitFor(c.pingLocations()); // busy: dropped
        QCoro::waitFor(std::move(first));
        QCOMPARE(runs, 2);
        QCOMPARE(seenBusy, (QSet<QString> { QStringLiteral("A"), QStringLiteral("B") }));
        QVERIFY(c.pinging().isEmpty());
        QCOMPARE(c.pings().size(), 2);
        QCOMPARE(changed.count(), 2); // busy, done: the results' timer runs on the fake clock

        QCoro::waitFor(c.pingLocations(QList<Location> {})); // empty: nothing
        QCOMPARE(runs, 2);
    }

    void autoUpdateCheck_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("line");
        QTest::newRow("found") << false << true << ""
                               << "2.1.0" << true << true << "found 2.1.0";
        QTest::newRow("up to date") << false << true << ""
                                    << "" << true << false << "up to date (2.0.0)";
        QTest::newRow("skipped version") << false << true << "2.1.0"
                                         << "2.1.0" << true << false << "found 2.1.0";
        QTest::newRow("preview build") << true << true << ""
                                       << "2.1.0" << false << false << "";
        QTest::newRow("automatic updates off") << false << false << ""
                                               << "2.1.0" << false << false << "";
    }
    void autoUpdateCheck()
    {
        QFETCH(bool, preview);
        QFETCH(bool, autoUpdate);
        QFETCH(QString, skipped);
        QFETCH(QString, found);
        QFETCH(bool, fetched);
        QFETCH(bool, pending);
        QFETCH(QString, line);
        AppController& c = make();
        c.setPreview(preview);
        c.settings().setAutoUpdate(autoUpdate);
        if (!skipped.isEmpty())
            c.settings().setUpdateSkipped(skipped);
        int fetches = 0;
        c.seams().fetchLatestRelease = [&](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            ++fetches;
            if (found.isEmpty())
                co_return std::nullopt;
            co_return AppUpdate { found, QStringLiteral("https://dl.example/vorn.dmg"), 1, {}, {} };
        };
        QCoro::waitFor(c.autoCheckForUpdate());
        QCOMPARE(fetches > 0, fetched);
        QCOMPARE(c.hasPendingUpdate(), pending);
        QCOMPARE(journal(QStringLiteral("Update")), line.isEmpty() ? QStringList {} : QStringList { line });
        if (pending) {
            // Offered once: within the prompt interval the same version is not offered again.
            c.takePendingUpdate();
            m_clock.advance(2h);
            QCoro::waitFor(c.autoCheckForUpdate());
            QCOMPARE(fetches, 2);
            QVERIFY(!c.hasPendingUpdate());
        }
    }

    void updateCheckAtMostHourlyAndFailureForgets()
    {
        AppController& c = make();
        int fetches = 0;
        bool fail = true;
        c.seams().fetchLatestRelease = [&](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            ++fetches;
            if (fail)
                throw std::runtime_error("HTTP 503");
            co_return std::nullopt;
        };
        QCoro::waitFor(c.autoCheckForUpdate());
        QCOMPARE(journal(QStringLiteral("Update")), QStringList { QStringLiteral("check failed: HTTP 503") });
        QVERIFY(!c.lastUpdateCheck());
        fail = false;
        QCoro::waitFor(c.autoCheckForUpdate()); // a failure does not count
        QCOMPARE(fetches, 2);
        m_clock.advance(30min);
        QCoro::waitFor(c.autoCheckForUpdate());
        QCOMPARE(fetches, 2);
        m_clock.advance(31min);
        QCoro::waitFor(c.autoCheckForUpdate());
        QCOMPARE(fetches, 3);
    }

    void resumeRunsTheUpdateCheck()
    {
        AppController& c = make();
        int fetches = 0;
        c.seams().fetchLatestRelease = [&](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            ++fetches;
            co_return std::nullopt;
        };
        QCoro::waitFor(c.start());
        QCOMPARE(fetches, 1);
        m_clock.advance(61min);
        c.lifecycle()->setState(Qt::ApplicationSuspended);
        QVERIFY(!c.lifecycle()->foreground());
        c.lifecycle()->setState(Qt::ApplicationActive);
        QCoro::waitFor(QCoro::sleepFor(0ms));
        QCOMPARE(fetches, 2);
        QVERIFY(c.lifecycle()->foreground());
    }

    void startRefreshAndPing_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("haveLocations");
        QTest::addColumn<bool>("havePings");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("pingRuns");
        QTest::newRow("refresh on, loaded: silent refresh, ping") << 6 << true << false << 1 << true << 1;
        QTest::newRow("refresh on, nothing loaded: loud refresh") << 6 << false << false << 1 << false << 0;
        QTest::newRow("refresh off, loaded: nothing") << 0 << true << false << 0 << false << 1;
        QTest::newRow("refresh off, nothing loaded: loud refresh") << 0 << false << false << 1 << false << 0;
        QTest::newRow("earlier results: no ping") << 0 << true << true << 0 << false << 0;
    }
    void startRefreshAndPing()
    {
        QFETCH(int, hours);
        QFETCH(bool, haveLocations);
        QFETCH(bool, havePings);
        QFETCH(int, refreshes);
        QFETCH(bool, silent);
        QFETCH(int, pingRuns);
        AppController& c = make();
        c.settings().setSubscriptionUrl(QStringLiteral("https://sub.example/k"));
        c.settings().setUpdateHours(hours);
        c.settings().setPingAuto(true);
        if (haveLocations)
            c.setLocations({ plainLocation(QStringLiteral("A")) });
        if (havePings)
            c.pingsRef().insert(QStringLiteral("A"), 30);
        int runs = 0;
        c.probes().options().measure = [&](Location, PingSettings) -> QCoro::Task<PingResult> {
            ++runs;
            co_return PingResult {};
        };
        QCoro::waitFor(c.start());
        QCOMPARE(m_refreshes, refreshes);
        if (refreshes)
            QCOMPARE(m_lastSilent, silent);
        QCOMPARE(runs, pingRuns);
        QCOMPARE(c.crashReportsConsent(), std::optional<bool>());
    }

    void installIdKeptOrMade_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<QString>("expected"); // empty: a fresh one
        const QString good = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("current kept") << good << "" << good;
        QTest::newRow("legacy carried over") << "" << good << good;
        QTest::newRow("upper case replaced") << good.toUpper() << ""
                                             << "";
        QTest::newRow("short replaced") << "abc"
                                        << ""
                                        << "";
    }
    void installIdKeptOrMade()
    {
        QFETCH(QString, current);
        QFETCH(QString, legacy);
        QFETCH(QString, expected);
        AppController& c = make();
        KeyValueStore* kv = c.settings().store();
        if (!current.isEmpty())
            kv->setString(QStringLiteral("vorn_install_id"), current);
        if (!legacy.isEmpty())
            kv->setString(QStringLiteral("vorn_crash_reports_install_id"), legacy);
        const QString id = c.installId();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
        if (!expected.isEmpty())
            QCOMPARE(id, expected);
        QCOMPARE(kv->getString(QStringLiteral("vorn_install_id")), std::optional<QString>(id));
        kv->setString(QStringLiteral("vorn_install_id"), QStringLiteral("changed"));
        QCOMPARE(c.installId(), id); // cached for the process
    }

    void crashConsentSince()
    {
        AppController& c = make();
        KeyValueStore* kv = c.settings().store();
        c.loadCrashReportsConsent();
        c.setCrashReportsConsent(true);
        QCOMPARE(kv->getInt(QStringLiteral("vorn_crash_reports_since")), std::optional<qint64>(m_clock.nowMs()));
        const qint64 first = m_clock.nowMs();
        m_clock.advance(1h);
        c.setCrashReportsConsent(true); // already on: the time stays
        QCOMPARE(kv->getInt(QStringLiteral("vorn_crash_reports_since")), std::optional<qint64>(first));
        QCOMPARE(kv->getBool(QStringLiteral("vorn_crash_reports_consent")), std::optional<bool>(true));
    }

    void downloadHostFallback()
    {
        ServiceEndpoints hosts;
        hosts.setDownloadHosts(
            { QStringLiteral("dl1.example"), QStringLiteral("dl2.example"), QStringLiteral("dl3.example") });
        QStringList tried;
        const std::function<QCoro::Task<QString>(QUrl)> op = [&](QUrl url) -> QCoro::Task<QString> {
            tried << url.host();
            if (url.host() != u"dl3.example")
                throw std::runtime_error(("refused by " + url.host()).toStdString());
            co_return url.toString();
        };
        const QString got = QCoro::waitFor(
            withDownloadHostFallback<QString>(hosts, QUrl(QStringLiteral("https://dl2.example/app/v.dmg?x=1")), op));
        QCOMPARE(got, QStringLiteral("https://dl3.example/app/v.dmg?x=1"));
        QCOMPARE(tried,
            (QStringList {
                QStringLiteral("dl2.example"), QStringLiteral("dl1.example"), QStringLiteral("dl3.example") }));
        QCOMPARE(hosts.downloadHosts(),
            (QStringList {
                QStringLiteral("dl3.example"), QStringLiteral("dl1.example"), QStringLiteral("dl2.example") }));

        // All fail: the first failure is raised.
        const std::function<QCoro::Task<QString>(QUrl)> none = [](QUrl url) -> QCoro::Task<QString> {
            throw std::runtime_error(("refused by " + url.host()).toStdString());
            co_return QString();
        };
        const auto message = QCoro::waitFor(
            failureOf(withDownloadHostFallback<QString>(hosts, QUrl(QStringLiteral("https://dl1.example/f")), none)));
        QCOMPARE(message, std::optional<QString>(QStringLiteral("refused by dl1.example")));
    }

    void downloadHostFallbackRefuses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http") << "http://dl1.example/f";
        QTest::newRow("foreign host") << "https://evil.example/f";
        QTest::newRow("explicit port") << "https://dl1.example:8443/f";
        QTest::newRow("user info") << "https://u:p@dl1.example/f";
        QTest::newRow("fragment") << "https://dl1.example/f#x";
    }
    void downloadHostFallbackRefuses()
    {
        QFETCH(QString, url);
        ServiceEndpoints hosts;
        hosts.setDownloadHosts({ QStringLiteral("dl1.example") });
        int calls = 0;
        const std::function<QCoro::Task<int>(QUrl)> op = [&](QUrl) -> QCoro::Task<int> {
            ++calls;
            co_return 1;
        };
        const auto message = QCoro::waitFor(failureOf(withDownloadHostFallback<int>(hosts, QUrl(url), op)));
        QCOMPARE(message, std::optional<QString>(QStringLiteral("Нет доступных адресов загрузки vorn")));
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestAppController)
#include "tst_appcontroller.moc"
