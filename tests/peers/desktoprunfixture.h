#pragma once

#include "core/appcontroller.h"
#include "base/desktoppaths.h"
#include "core/vpnconnection.h"

#include "peers/connectfixture.h"
#include "peers/desktoppathsfixture.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace vorn::test {

// A desktop run through the real core manager: the stand-in core with its
// places in a temporary folder and free proxy ports, microsocks with the test
// login, a local connectivity check on the controller's clock and a local
// HTTP target serving `targetBody`.
class DesktopRunFixture {
public:
    explicit DesktopRunFixture(QByteArray targetBody)
        : m_dir(QStringLiteral("/tmp/vd-XXXXXX"))
        , m_check(&m_fixture.clock())
        , m_target(std::move(targetBody))
    {
    }

    // Empty when all is up and the controller made, else what is missing.
    QString start()
    {
        if (!QFileInfo(coreExecutablePath()).isExecutable())
            return QStringLiteral("the stand-in core is not built");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        if (!m_socks.start(kSocksUser, kSocksPassword))
            return QStringLiteral("microsocks did not start");
        if (!m_check.start() || !m_target.start())
            return QStringLiteral("a local server did not start");
        m_paths = desktopPathsUnder(m_dir.path());
        m_paths.resourcesDir = QFileInfo(coreExecutablePath()).absolutePath();
        useFreeProxyPorts(m_paths);
        AppController& c = m_fixture.make();
        c.setConnectivityCheckUrl(m_check.url());
        c.vpn()->setDesktopDriver(makeDesktopCoreDriver(*c.vpn(), &m_systemClock, m_paths));
        return {};
    }

    ControllerFixture& fixture() { return m_fixture; }
    AppController& controller() { return m_fixture.controller(); }
    MicrosocksPeer& socks() { return m_socks; }
    StatusServer& check() { return m_check; }
    HttpTarget& target() { return m_target; }
    const DesktopPaths& paths() const { return m_paths; }

private:
    // The core's clock and folder outlive the controller; the peers go first.
    SystemClock m_systemClock;
    QTemporaryDir m_dir;
    ControllerFixture m_fixture;
    MicrosocksPeer m_socks;
    StatusServer m_check;
    HttpTarget m_target;
    DesktopPaths m_paths;
};

} // namespace vorn::test
