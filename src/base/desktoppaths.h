#pragma once

#include <QString>

namespace vorn {

inline constexpr auto kHelperLabel = "local.vorn.helper";

// The bundle's resources folder: the executable's folder, "..", "Resources".
QString bundleResourcesDir();

// Every fixed place of the desktop core and its privileged helper. The
// defaults are the macOS places; tests and the Linux stand-ins point them
// elsewhere.
struct DesktopPaths {
    QString helperSocket = QStringLiteral("/var/run/local.vorn.helper.sock");
    QString installedHelper = QStringLiteral("/Library/PrivilegedHelperTools/local.vorn.helper");
    QString launchdPlist = QStringLiteral("/Library/LaunchDaemons/local.vorn.helper.plist");
    QString helperErrorLog = QStringLiteral("/var/log/local.vorn.helper.log");
    QString geoDir = QStringLiteral("/Library/Application Support/vorn/geo");
    QString helperCoreLog = QStringLiteral("/Library/Application Support/vorn/run/core.log");
    QString osascript = QStringLiteral("/usr/bin/osascript");
    QString idTool = QStringLiteral("/usr/bin/id");
    QString launchctl = QStringLiteral("/bin/launchctl");
    QString resourcesDir = bundleResourcesDir();
    // Empty: the system's temporary directory.
    QString tempDir;
    quint16 socksPort = 2080;
    quint16 httpPort = 2081;
    // Where a running proxy core is recorded, so that a start after a crash
    // finds it; empty records nothing.
    QString coreRecord;

    QString resourceCorePath() const;
};

// Every place of the helper and the run inside root.
DesktopPaths desktopPathsUnder(const QString& root);

// The application's own places. On the Linux stand-ins VORN_DESKTOP_ROOT
// moves the helper's places into a folder and VORN_PROXY_PORTS ("socks,http")
// chooses the proxy ports, so that copies can run side by side.
DesktopPaths applicationDesktopPaths();

} // namespace vorn
