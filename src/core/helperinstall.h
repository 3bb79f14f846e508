#pragma once

#include "base/desktoppaths.h"
#include "base/helperclient.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace vorn {

class PrivilegedRunner;

QString shellQuote(const QString& text);
QString escapeAppleScriptString(const QString& text);

// The launchd property list of the helper for the given user.
QString helperLaunchdPlist(const DesktopPaths& paths, int uid);
// The shell script that installs the helper with root rights.
QString helperInstallScript(const DesktopPaths& paths, int uid);

// The helper's core log, or an empty text on any failure.
QString readHelperCoreLog(const DesktopPaths& paths);

// Makes sure the helper runs in the version of the application's resources,
// installing it when it does not. A value: each call works on its own copy.
class HelperInstaller {
public:
    static constexpr int kStartPolls = 30;
    static constexpr Millis kStartPollDelay = 300ms;
    static constexpr Millis kToolLimit = 10s;

    // runner none: the system's administrator prompt through osascript.
    HelperInstaller(DesktopPaths paths, Clock* clock, PrivilegedRunner* runner = nullptr);

    QCoro::Task<> ensureHelper() const;
    QCoro::Task<std::optional<QString>> resourceCoreVersion() const;
    QCoro::Task<bool> installedHelperMatches() const;
    QCoro::Task<> installHelper() const;
    QCoro::Task<int> currentUserId() const;
    QCoro::Task<> runPrivilegedScript(QString script) const;

private:
    DesktopPaths m_paths;
    Clock* m_clock;
    PrivilegedRunner* m_runner;
};

} // namespace vorn
