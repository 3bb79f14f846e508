#include "config/routingstore.h"
#include "config/assembly.h"
#include "config/coreconfigerror.h"
#include "core/appcontroller.h"
#include "store/settingsstore.h"
#include "peers/connectfixture.h"
#include "platform/platformflags.h"

#include <QSignalSpy>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using json = nlohmann::ordered_json;

namespace {

const QString kVpn = QStringLiteral("vorn/vpn");
const QString kEvents = QStringLiteral("vorn/vpn/events");
const QString kStart = QStringLiteral("start");
const QString kStop = QStringLiteral("stop");
const QString kBankApp = QStringLiteral("org.example.bank");

using test::socksLocation;

// The translator refuses a location without servers.
Location emptyLocation()
{
    return Location(QStringLiteral("Пусто"), json::parse(R"({"remarks": "Пусто"})"));
}

QVariantMap status(const QString& word, const QString& server = {}, const QString& check = {})
{
    QVariantMap map { { QStringLiteral("status"), word } };
    if (!server.isEmpty())
        map.insert(QStringLiteral("server"), server);
    if (!check.isEmpty())
        map.insert(QStringLiteral("check"), check);
    return map;
}

// The failure text of a task, none when it succeeds; awaited inside a
// coroutine so that a failure before the first suspension is caught too.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// The native configuration's listeners in order: "tun" for the tunnel,
// else the listening address.
QStringList listeners(const QString& config)
{
    QStringList out;
    for (const auto& entry : json::parse(config.toStdString())) {
        if (entry.contains("device_name") || entry.contains("device_fd"))
            out << QStringLiteral("tun");
        else if (entry.contains("address") && entry.contains("protocol"))
            out << QString::fromStdString(entry["address"].get<std::string>());
    }
    return out;
}

json tunEntry(const QString& config)
{
    for (const auto& entry : json::parse(config.toStdString())) {
        if (entry.contains("device_fd"))
            return entry;
    }
    return json::object();
}

// The check inbound of the endpoint is there, with its login.
bool hasCheckInbound(const QString& config, const LocalEndpoint& check)
{
    const std::string address = "127.0.0.1:" + std::to_string(check.port());
    for (const auto& entry : json::parse(config.toStdString())) {
        if (entry.value("address", std::string()) == address)
            return entry["protocol"].value("username", std::string()) == check.user().toStdString()
                && entry["protocol"].value("password", std::string()) == check.password().toStdString();
    }
    return false;
}

} // namespace

class TestConnect : public QObject {
    Q_OBJECT

    test::ControllerFixture m_fixture;

    // An Android controller whose host grants the permission and accepts starts.
    AppController& makeAndroid(int sdk = 33)
    {
        PlatformFlags::setAndroid(true);
        AppController& c = m_fixture.make();
        c.setAndroidSdk(sdk);
        m_fixture.host().setAnswer(kVpn, QStringLiteral("prepare"), QVariant(true));
        m_fixture.host().setAnswer(kVpn, kStart, QVariant(true));
        m_fixture.host().setAnswer(kVpn, kStop, QVariant());
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")), socksLocation(QStringLiteral("Германия")) });
        return c;
    }

    QList<FakeHost::Call> starts() { return m_fixture.host().callsTo(kVpn, kStart); }

private Q_SLOTS:
    void cleanup() { PlatformFlags::setAndroid(false); }

    void androidConnectRunsToRunning()
    {
        AppController& c = makeAndroid();
        SettingsStore& s = c.settings();
        s.setSelectedLocation(QStringLiteral("Германия"));
        s.setSplitMode(SplitMode::exclude);
        s.setSplitApps({ QStringLiteral("org.example.a"), QStringLiteral("org.example.b") });
        s.setKillSwitch(true);
        s.setKeepAwake(true);
        s.setMtu(1400);
        s.setNotifSpeed(false);
        s.setNotifTime(true);
        c.pingsRef().insert(QStringLiteral("Германия"), 42);
        c.setLastError(QStringLiteral("старая ошибка"));

        QCoro::waitFor(c.connect());
        QCOMPARE(c.vpn()->status(), VpnStatus::starting);
        QVERIFY(!c.lastError());
        QCOMPARE(m_fixture.journal(QStringLiteral("VPN")).first(), QStringLiteral("connect Германия, split=exclude"));

        QCOMPARE(starts().size(), 1);
        const QVariantMap args = starts()[0].arguments.toMap();
        QCOMPARE(args.size(), 11);
        QCOMPARE(args.value("server").toString(), QStringLiteral("Германия"));
        QCOMPARE(args.value("splitMode").toString(), QStringLiteral("exclude"));
        QCOMPARE(args.value("splitApps").toStringList(),
            (QStringList { QStringLiteral("org.example.a"), QStringLiteral("org.example.b") }));
        QCOMPARE(args.value("killSwitch"), QVariant(true));
        QCOMPARE(args.value("keepAwake"), QVariant(true));
        QCOMPARE(args.value("mtu"), QVariant(1400));
        QCOMPARE(args.value("notifSpeed"), QVariant(false));
        QCOMPARE(args.value("notifTime"), QVariant(true));
        QCOMPARE(args.value("pingMs"), QVariant(42));

        // The check endpoint sent is the connection's, and the configuration
        // is the service's: tun first, the check inbound on its port.
        const auto check = LocalEndpoint::parse(args.value("check").toString());
        QVERIFY(check);
        QCOMPARE(c.checkEndpoint(), check);
        const QString config = args.value("config").toString();
        QCOMPARE(listeners(config).first(), QStringLiteral("tun"));
        QVERIFY(hasCheckInbound(config, *check));
        QCOMPARE(tunEntry(config).value("mtu", 0), 1400);

        m_fixture.host().sendEvent(
            kEvents, status(QStringLiteral("running"), QStringLiteral("Германия"), check->serialize()));
        QCOMPARE(c.vpn()->status(), VpnStatus::running);
        QCOMPARE(c.vpn()->serverId(), std::optional<QString>(QStringLiteral("Германия")));
        QCOMPARE(c.checkEndpoint(), check);
    }

    void defaultsAndFallbackSelection()
    {
        AppController& c = makeAndroid();
        // Nothing stored: the first subscription location, with the defaults.
        QCoro::waitFor(c.connect());
        QCOMPARE(starts().size(), 1);
        const QVariantMap args = starts()[0].arguments.toMap();
        QCOMPARE(args.value("server").toString(), QStringLiteral("Финляндия"));
        QCOMPARE(args.value("splitMode").toString(), QStringLiteral("off"));
        QCOMPARE(args.value("splitApps").toStringList(), QStringList());
        QCOMPARE(args.value("mtu"), QVariant(9000));
        QCOMPARE(args.value("pingMs"), QVariant(-1));
        QCOMPARE(args.value("notifSpeed"), QVariant(true));
        QCOMPARE(args.value("killSwitch"), QVariant(false));
    }

    void noLocationDoesNothing()
    {
        AppController& c = makeAndroid();
        c.setLocations({});
        QSignalSpy changed(&c, &AppController::changed);
        QCoro::waitFor(c.connect());
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_fixture.host().calls().isEmpty());
    }

    void permissionRefused()
    {
        AppController& c = makeAndroid();
        m_fixture.host().setAnswer(kVpn, QStringLiteral("prepare"), QVariant::fromValue(nullptr));
        QSignalSpy changed(&c, &AppController::changed);
        QCoro::waitFor(c.connect());
        QCOMPARE(c.lastErrorText(), QStringLiteral("Без разрешения на VPN подключиться нельзя"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(starts().isEmpty());
        QCOMPARE(c.vpn()->status(), VpnStatus::stopped);
        QVERIFY(!c.checkEndpoint());
    }

    void refusedConfigurationLeavesTheRunningTunnel()
    {
        AppController& c = makeAndroid();
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")), emptyLocation() });
        m_fixture.host().sendEvent(kEvents,
            status(QStringLiteral("running"), QStringLiteral("Финляндия"), QStringLiteral("31000|old|secret")));
        QCOMPARE(c.checkEndpoint()->serialize(), QStringLiteral("31000|old|secret"));
        m_fixture.clearJournal();

        QSignalSpy vpnChanged(c.vpn(), &VpnConnection::changed);
        QCoro::waitFor(c.selectLocation(emptyLocation()));
        QCOMPARE(c.lastErrorText(), QStringLiteral("Эта локация пока не поддерживается (no outbounds)"));
        QVERIFY(
            m_fixture.journal(QStringLiteral("VPN")).first().startsWith(QStringLiteral("unsupported location Пусто")));
        QVERIFY(m_fixture.journal(QStringLiteral("VPN")).first().contains(QStringLiteral("vorn-core: no outbounds")));
        // The old tunnel runs on, tested with its own credentials, and the
        // home does not wait for a switch that will not come.
        QVERIFY(starts().isEmpty());
        QCOMPARE(vpnChanged.count(), 0);
        QCOMPARE(c.vpn()->status(), VpnStatus::running);
        QCOMPARE(c.vpn()->serverId(), std::optional<QString>(QStringLiteral("Финляндия")));
        QCOMPARE(c.checkEndpoint()->serialize(), QStringLiteral("31000|old|secret"));
        QVERIFY(!c.switchingLocation());
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("Пусто")));
    }

    void switchEndsWhenConnectFails()
    {
        AppController& c = makeAndroid();
        m_fixture.host().sendEvent(kEvents, status(QStringLiteral("running"), QStringLiteral("Финляндия")));
        m_fixture.host().setAnswer(kVpn, QStringLiteral("prepare"), [](const QVariant&) -> QVariant {
            throw PlatformException(QStringLiteral("PREPARE"), QStringLiteral("нет активности"));
        });
        QSignalSpy changed(&c, &AppController::changed);
        const auto failure = QCoro::waitFor(failureOf(c.selectLocation(socksLocation(QStringLiteral("Германия")))));
        QVERIFY(failure && failure->contains(QStringLiteral("нет активности")));
        QVERIFY(!c.switchingLocation());
        QCOMPARE(changed.count(), 3); // stored, switching, switch ended
    }

    void appRulesDependOnTheSdk_data()
    {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("kept");
        QTest::newRow("unknown") << 0 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("28") << 28 << false;
        QTest::newRow("29") << 29 << true;
        QTest::newRow("34") << 34 << true;
    }

    void appRulesDependOnTheSdk()
    {
        QFETCH(int, sdk);
        QFETCH(bool, kept);
        AppController& c = makeAndroid(sdk);
        storeRouting(c.settings(), RoutingConfig().withApps({ { kBankApp, kTargetDirect } }));
        QCoro::waitFor(c.connect());
        QCOMPARE(starts().size(), 1);
        QCOMPARE(starts()[0].arguments.toMap().value("config").toString().contains(kBankApp), kept);
        // The stored model is not changed.
        QCOMPARE(storedRouting(c.settings()).apps().size(), 1);
    }

    void userProxyIsMarkedInTheJournal()
    {
        AppController& c = makeAndroid();
        c.setLocations({});
        c.setProxyLocations(
            { socksLocation(QStringLiteral("Мой прокси"), 1080, QStringLiteral("socks5://127.0.0.1:1080")) });
        QCoro::waitFor(c.connect());
        QCOMPARE(
            m_fixture.journal(QStringLiteral("VPN")).first(), QStringLiteral("connect Мой прокси (proxy), split=off"));
    }

    void togglePowerInEachStatus_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("stops");
        QTest::newRow("stopped") << "stopped" << false;
        QTest::newRow("starting") << "starting" << true;
        QTest::newRow("running") << "running" << true;
        QTest::newRow("stopping") << "stopping" << false;
        QTest::newRow("error") << "error" << false;
    }

    void togglePowerInEachStatus()
    {
        QFETCH(QString, word);
        QFETCH(bool, stops);
        AppController& c = makeAndroid();
        m_fixture.host().sendEvent(kEvents, status(word, QStringLiteral("Финляндия")));
        QCoro::waitFor(c.togglePower());
        const auto stopCalls = m_fixture.host().callsTo(kVpn, kStop);
        if (stops) {
            QCOMPARE(stopCalls.size(), 1);
            QCOMPARE(stopCalls[0].arguments.toMap().value("why").toString(), QStringLiteral("power button"));
            QVERIFY(starts().isEmpty());
        } else {
            QVERIFY(stopCalls.isEmpty());
            QCOMPARE(starts().size(), 1);
            QCOMPARE(c.vpn()->status(), VpnStatus::starting);
        }
    }

    void selectLocationInEachStatus_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("stopped") << "stopped" << false;
        QTest::newRow("starting") << "starting" << true;
        QTest::newRow("running") << "running" << true;
        QTest::newRow("stopping") << "stopping" << false;
        QTest::newRow("error") << "error" << false;
    }

    void selectLocationInEachStatus()
    {
        QFETCH(QString, word);
        QFETCH(bool, reconnects);
        AppController& c = makeAndroid();
        m_fixture.host().sendEvent(kEvents, status(word, QStringLiteral("Финляндия")));
        QCoro::waitFor(c.selectLocation(socksLocation(QStringLiteral("Германия"))));
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("Германия")));
        QCOMPARE(starts().size(), reconnects ? 1 : 0);
        QCOMPARE(m_fixture.host().callsTo(kVpn, kStop).size(), 0);
        QCOMPARE(c.switchingLocation(), reconnects);
        if (!reconnects)
            return;
        QCOMPARE(starts()[0].arguments.toMap().value("server").toString(), QStringLiteral("Германия"));
        // The new tunnel's report ends the switch.
        m_fixture.host().sendEvent(kEvents, status(QStringLiteral("running"), QStringLiteral("Германия")));
        QVERIFY(!c.switchingLocation());
    }

    void selectingTheSameLocationReconnects()
    {
        AppController& c = makeAndroid();
        c.settings().setSelectedLocation(QStringLiteral("Финляндия"));
        m_fixture.host().sendEvent(kEvents, status(QStringLiteral("running"), QStringLiteral("Финляндия")));
        QCoro::waitFor(c.selectLocation(socksLocation(QStringLiteral("Финляндия"))));
        QCOMPARE(starts().size(), 1);
        QVERIFY(c.switchingLocation());
    }

    void reconnectIfRunningOnlyWhenActive_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("startCount");
        QTest::newRow("stopped") << "stopped" << 0;
        QTest::newRow("starting") << "starting" << 1;
        QTest::newRow("running") << "running" << 1;
        QTest::newRow("stopping") << "stopping" << 0;
        QTest::newRow("error") << "error" << 0;
    }

    void reconnectIfRunningOnlyWhenActive()
    {
        QFETCH(QString, word);
        QFETCH(int, startCount);
        AppController& c = makeAndroid();
        m_fixture.host().sendEvent(kEvents, status(word));
        QCoro::waitFor(c.reconnectIfRunning());
        QCOMPARE(starts().size(), startCount);
    }

    void desktopModeChangeReconnectsARunningTunnel()
    {
        AppController& c = m_fixture.make();
        auto& driver = m_fixture.useRecordingDriver();
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")) });
        c.settings().setDesktopMode(true);
        c.vpn()->applyStatus(status(QStringLiteral("running"), QStringLiteral("Финляндия")));
        QCoro::waitFor(c.setDesktopMode(false));
        QCOMPARE(driver.starts.size(), 1);
        QVERIFY(!driver.starts[0].tun);
    }

    void desktopConnectReachesTheManager_data()
    {
        QTest::addColumn<bool>("tun");
        QTest::addColumn<QString>("line");
        QTest::newRow("tun") << true << "connect Финляндия, tun";
        QTest::newRow("proxy") << false << "connect Финляндия, system proxy";
    }

    void desktopConnectReachesTheManager()
    {
        QFETCH(bool, tun);
        QFETCH(QString, line);
        AppController& c = m_fixture.make();
        auto& driver = m_fixture.useRecordingDriver();
        // The manager reports as the real one does.
        driver.onStart = [&c](const test::RecordingDriver::Start& start) {
            c.vpn()->applyStatus(QVariantMap { { "status", "running" }, { "server", start.serverId },
                { "check", start.check }, { "since", 1'767'225'600'000.0 } });
        };
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")) });
        c.settings().setDesktopMode(tun);
        storeRouting(c.settings(), RoutingConfig().withApps({ { kBankApp, kTargetDirect } }));

        QCoro::waitFor(c.connect());
        QCOMPARE(driver.starts.size(), 1);
        const auto& start = driver.starts[0];
        QCOMPARE(start.tun, tun);
        QCOMPARE(start.serverId, QStringLiteral("Финляндия"));
        QCOMPARE(LocalEndpoint::parse(start.check), c.checkEndpoint());
        QCOMPARE(listeners(start.config).first(), tun ? QStringLiteral("tun") : QStringLiteral("127.0.0.1:2080"));
        QVERIFY(hasCheckInbound(start.config, *c.checkEndpoint()));
        // Per-application rules never reach the desktop core.
        QVERIFY(!start.config.contains(kBankApp));
        QCOMPARE(m_fixture.journal(QStringLiteral("VPN")).first(), line);
        QCOMPARE(c.vpn()->status(), VpnStatus::running);
        QVERIFY(m_fixture.host().calls().isEmpty());
    }

    void desktopConfigurationUsesTheManagersPorts()
    {
        AppController& c = m_fixture.make();
        auto& driver = m_fixture.useRecordingDriver();
        driver.ports = { 32080, 32081 };
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")) });
        c.settings().setDesktopMode(false);
        QCoro::waitFor(c.connect());
        QCOMPARE(driver.starts.size(), 1);
        const QStringList addresses = listeners(driver.starts[0].config);
        QCOMPARE(addresses.mid(0, 2),
            (QStringList { QStringLiteral("127.0.0.1:32080"), QStringLiteral("127.0.0.1:32081") }));
    }

    void desktopRefusalDoesNotReachTheManager()
    {
        AppController& c = m_fixture.make();
        auto& driver = m_fixture.useRecordingDriver();
        c.setLocations({ emptyLocation() });
        QCoro::waitFor(c.togglePower());
        QVERIFY(driver.starts.isEmpty());
        QCOMPARE(c.lastErrorText(), QStringLiteral("Эта локация пока не поддерживается (no outbounds)"));
        QVERIFY(!c.checkEndpoint());
        QCOMPARE(c.vpn()->status(), VpnStatus::stopped);
    }

    void desktopTogglePowerStopsWithTheReason()
    {
        AppController& c = m_fixture.make();
        auto& driver = m_fixture.useRecordingDriver();
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")) });
        c.vpn()->applyStatus(status(QStringLiteral("starting"), QStringLiteral("Финляндия")));
        QCoro::waitFor(c.togglePower());
        QCOMPARE(driver.stops, QStringList { QStringLiteral("power button") });
        QVERIFY(driver.starts.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
