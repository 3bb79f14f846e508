#include "base/desktoppaths.h"

#include "base/runfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace vorn {

QString bundleResourcesDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

QString DesktopPaths::resourceCorePath() const
{
    return resourcesDir + QStringLiteral("/vorn");
}

DesktopPaths desktopPathsUnder(const QString& root)
{
    DesktopPaths paths;
    paths.helperSocket = root + QStringLiteral("/helper.sock");
    paths.installedHelper = root + QStringLiteral("/PrivilegedHelperTools/local.vorn.helper");
    paths.launchdPlist = root + QStringLiteral("/LaunchDaemons/local.vorn.helper.plist");
    paths.helperErrorLog = root + QStringLiteral("/log/local.vorn.helper.log");
    paths.geoDir = root + QStringLiteral("/Application Support/vorn/geo");
    paths.helperCoreLog = root + QStringLiteral("/Application Support/vorn/run/core.log");
    paths.tempDir = root;
    return paths;
}

DesktopPaths applicationDesktopPaths()
{
    DesktopPaths paths;
#ifndef Q_OS_MACOS
    // Only the stand-ins move: the macOS helper is installed with administrator rights.
    if (const QString root = qEnvironmentVariable("VORN_DESKTOP_ROOT"); QDir::isAbsolutePath(root)) {
        paths = desktopPathsUnder(QDir::cleanPath(root));
        QDir().mkpath(paths.tempDir);
    }
    const QStringList ports = qEnvironmentVariable("VORN_PROXY_PORTS").split(QLatin1Char(','));
    if (ports.size() == 2) {
        bool socksOk = false;
        bool httpOk = false;
        const uint socks = ports[0].toUInt(&socksOk);
        const uint http = ports[1].toUInt(&httpOk);
        if (socksOk && httpOk && socks > 0 && http > 0 && socks < 65536 && http < 65536 && socks != http) {
            paths.socksPort = quint16(socks);
            paths.httpPort = quint16(http);
        }
    }
#endif
    paths.coreRecord = runFolderPath() + QStringLiteral("/core.json");
    return paths;
}

} // namespace vorn
