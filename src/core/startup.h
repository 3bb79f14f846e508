#pragma once

#include "core/appcontroller.h"
#include "base/desktoppaths.h"
#include "store/deviceinfo.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QQuickWindow;

namespace vorn {

class Clock;
class PlatformHost;
class SettingsStore;
class VpnConnection;

// What the application package says about itself.
struct PackageInfo {
    QString version;
    QString buildNumber;
    QString packageName;
};

// Everything the start-up needs from outside, so that tests can run it.
struct StartupOptions {
    Clock* clock = nullptr;
    PlatformHost* host = nullptr;
    QString storePath;
    PackageInfo package;
    // Operations of other subsystems the controller calls.
    AppController::Seams seams;
    // Replaces loading the stored domain configuration into the endpoints.
    std::function<QCoro::Task<>(SettingsStore&)> loadStoredDomainConfig;
    // The one-time settings migrations; unset runs runSettingsMigrations.
    std::function<void(SettingsStore&)> migrateSettings;
    // The desktop driver of the tunnel; none leaves the tunnel without one.
    std::function<std::unique_ptr<DesktopVpnDriver>(VpnConnection&)> createDesktopDriver;
    // Runs on the new controller before anything else uses it (tests point
    // its measurement addresses at loopback here).
    std::function<void(AppController&)> configureController;
    // Observes each step of the start-up by name, in the order they run.
    std::function<void(const QString& step)> onStep;
};

// The legacy, routing and proxy migrations, in that order.
void runSettingsMigrations(SettingsStore& settings);

// "start <version>+<build>, <model>, <platform> <os version>"
QString startLine(const PackageInfo& package, const DeviceInfo& device);

// Builds the one controller in the fixed order the rest relies on: the
// settings are migrated before anything reads them, and the tunnel's status
// listener is in place before the first wait that could let a report in.
QCoro::Task<std::unique_ptr<AppController>> createAppController(StartupOptions options);

// Starts the controller's internet checks once the window has swapped its
// first frame, so that the first check's TLS set-up does not hold that frame
// back; on the next turn of the event loop when the window is not shown (a
// start into the menu bar), and after kFirstFrameWait at the latest.
void startInternetChecksAfterFirstFrame(AppController& controller, QQuickWindow& window);
inline constexpr Millis kFirstFrameWait { 3000 };

// Whether the login agent started this process (VORN_AUTOSTART is "1").
bool isLaunchedByLoginAgent();

// Asks the privileged helper whether it runs and, when it answers, clears a
// system proxy an earlier run left behind. Never fails.
QCoro::Task<> clearStaleSystemProxy(DesktopPaths paths, Clock* clock);

// The root view's start: the lifecycle listener, then the controller's
// background work, not awaited.
void initRootState(AppController& controller);

} // namespace vorn
