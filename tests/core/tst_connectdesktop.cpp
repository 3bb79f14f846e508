// The desktop connect road as real processes: the controller's connect
// through the tunnel state and the core manager to the stand-in core and
// its helper, then the health check through the run's check inbound.
#include "core/appcontroller.h"
#include "base/desktoppaths.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"
#include "peers/connectfixture.h"
#include "peers/desktoppathsfixture.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QFileInfo>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace std::chrono_literals;

// Two clocks are at work: the controller and the status server follow the fixture's clock, which
// the test moves itself, while the core driver gets the system clock because its core is a real
// process.
class TestConnectDesktop : public QObject {
    Q_OBJECT

    test::ControllerFixture m_fixture;
    SystemClock m_systemClock;
    // Kept as a member because QTemporaryDir deletes its folder when destroyed, and the driver
    // still uses the paths after temporaryPaths() has returned.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Every fixed place of the run inside a temporary folder, and free ports.
    DesktopPaths temporaryPaths()
    {
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vc-XXXXXX"));
        const QString root = m_dir->path();
        DesktopPaths paths = test::desktopPathsUnder(root);
        paths.resourcesDir = QFileInfo(test::coreExecutablePath()).absolutePath();
        test::useFreeProxyPorts(paths);
        return paths;
    }

private Q_SLOTS:
    void proxyModeConnectsChecksAndStops()
    {
        QVERIFY2(QFileInfo(test::coreExecutablePath()).isExecutable(), "the stand-in core is not built");
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        test::StatusServer target(&m_fixture.clock());
        QVERIFY(target.start());

        AppController& c = m_fixture.make();
        c.setConnectivityCheckUrl(target.url());
        // temporaryPaths() runs once per test: a second call would replace m_dir and so delete the
        // folder the driver is using.
        c.vpn()->setDesktopDriver(makeDesktopCoreDriver(*c.vpn(), &m_systemClock, temporaryPaths()));
        c.setLocations({ test::socksLocation(QStringLiteral("Рига"), socks.port()) });
        // False selects the system proxy instead of TUN; the journal line checked at the end
        // confirms the choice.
        c.settings().setDesktopMode(false);

        QCoro::waitFor(c.togglePower());
        QCOMPARE(c.vpn()->status(), VpnStatus::running);
        QCOMPARE(c.vpn()->serverId(), std::optional<QString>(QStringLiteral("Рига")));
        QCOMPARE(LocalEndpoint::parse(c.vpn()->check()), c.checkEndpoint());
        QVERIFY(!c.lastError());

        // togglePower() finishes at running, when the health check may still be open, so the clock
        // is moved until it closes.
        QVERIFY(m_fixture.advanceUntil([&] { return !c.tunnelChecking(); }, 10s));
        QVERIFY(c.tunnelOk());
        QCOMPARE(target.hits(), 1);
        std::optional<TrafficTotals> totals;
        VORN_TRY_VERIFY((totals = QCoro::waitFor(c.vpn()->trafficTotals())) && totals->second > 0);

        QCoro::waitFor(c.togglePower());
        QCOMPARE(c.vpn()->status(), VpnStatus::stopped);
        QVERIFY(!c.tunnelOk());
        const QStringList journal = m_fixture.journal(QStringLiteral("VPN"));
        QVERIFY2(journal.contains(QStringLiteral("connect Рига, system proxy")), qPrintable(journal.join(u'\n')));
        QVERIFY(journal.contains(QStringLiteral("stop requested from power button")));
        // After the stop no core is left to ask, so the totals are an empty optional, not zeros.
        QVERIFY(!QCoro::waitFor(c.vpn()->trafficTotals()));
    }
};

QTEST_GUILESS_MAIN(TestConnectDesktop)
#include "tst_connectdesktop.moc"
