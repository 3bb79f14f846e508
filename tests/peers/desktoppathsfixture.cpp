/*
 * Lays out the desktop paths beneath one root folder, as strings only with nothing created on
 * disk, and picks two ports that differ.
 */
#include "peers/desktoppathsfixture.h"

#include "peers/localpeers.h"

namespace vorn::test {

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

void useFreeProxyPorts(DesktopPaths& paths)
{
    paths.socksPort = freeTcpPort();
    paths.httpPort = freeTcpPort();
    // A port the kernel picked in freeTcpPort()'s fallback is not held, so a second call may
    // return the same number.
    while (paths.httpPort == paths.socksPort)
        paths.httpPort = freeTcpPort();
}

} // namespace vorn::test
