#pragma once

#include "core/appcontroller.h"
#include "core/vpnservicestandin.h"
#include "platform/platformflags.h"

#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QFileInfo>
#include <QString>

#include <memory>

namespace vorn::test {

// vorn-phone's set-up offscreen: the Android path against the stand-in host,
// whose VPN service runs the stand-in core on the service configuration; a
// local SOCKS5 proxy as the user's proxy "Мой прокси" beside the subscription
// location "Рига", and a local connectivity check.
class PhonePathFixture {
public:
    static inline const QString kProxyName = QStringLiteral("Мой прокси");

    // Empty when all is up, else what is missing.
    QString start(bool tv = false)
    {
        if (!QFileInfo(coreExecutablePath()).isExecutable())
            return QStringLiteral("the stand-in core is not built");
        if (!m_socks.start())
            return QStringLiteral("microsocks did not start");
        if (!m_check.start())
            return QStringLiteral("the connectivity check did not start");
        PlatformFlags::setAndroid(true);
        m_service = std::make_unique<VpnServiceStandin>(m_fixture.host(), m_systemClock);
        m_service->runCore(QFileInfo(coreExecutablePath()).absolutePath());
        AppController& c = m_fixture.make();
        c.setTv(tv);
        c.setConnectivityCheckUrl(QUrl(m_check.url(QStringLiteral("/generate_204"))));
        const QString link = QStringLiteral("socks5://127.0.0.1:%1#").arg(m_socks.port()) + kProxyName;
        c.setLocations({ socksLocation(QStringLiteral("Рига"), 1) });
        c.setProxyLocations({ socksLocation(kProxyName, m_socks.port(), link) });
        c.notify();
        return {};
    }

    AppController& controller() { return m_fixture.controller(); }
    ControllerFixture& fixture() { return m_fixture; }
    VpnServiceStandin& service() { return *m_service; }
    HttpTarget& check() { return m_check; }

private:
    // Declared first, so the flag drops only after the rest is gone.
    struct AndroidFlag {
        ~AndroidFlag() { PlatformFlags::setAndroid(false); }
    } m_android;
    MicrosocksPeer m_socks;
    HttpTarget m_check;
    ControllerFixture m_fixture;
    SystemClock m_systemClock;
    std::unique_ptr<VpnServiceStandin> m_service;
};

} // namespace vorn::test
