/*
 * Brings the application up: opens the store, loads and migrates the settings, then builds the
 * controller around the tunnel connection. The store, settings and service access are created
 * first and then moved into the controller; only the pointers move, so references taken earlier
 * still hold. The helpers below the builder cover what happens around it: the first internet
 * checks, the proxy clean-up and the controller's background start.
 */
#include "core/startup.h"

#include "core/settingsmigrations.h"

#include "config/userproxy.h"
#include "store/applog.h"
#include "store/clientinfo.h"
#include "base/detached.h"
#include "base/helperclient.h"
#include "store/settingsstore.h"
#include "core/vpnconnection.h"
#include "measure/engine/latencyprobe.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "service/domainconfig.h"
#include "service/serviceaccess.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace vorn {

namespace {

const QString kAppTag = QStringLiteral("App");

} // namespace

void runSettingsMigrations(SettingsStore& settings)
{
    migrateLegacySettings(settings);
    migrateRoutingSettings(settings);
    // The link test is passed in, so the migration goes by the same parser that the user proxy
    // code has.
    migrateProxySettings(settings, [](const QString& link) { return UserProxy::parse(link).has_value(); });
}

QString startLine(const PackageInfo& package, const DeviceInfo& device)
{
    // Anything but Android is written as macOS. Version 1.2.0, build 45, model X1 and system 14 on
    // Android give "start 1.2.0+45, X1, Android 14".
    const QString platform = PlatformFlags::isAndroid() ? QStringLiteral("Android") : QStringLiteral("macOS");
    return QStringLiteral("start ") + package.version + u'+' + package.buildNumber + QStringLiteral(", ") + device.model
        + QStringLiteral(", ") + platform + u' ' + device.osVersion;
}

QCoro::Task<std::unique_ptr<AppController>> createAppController(StartupOptions options)
{
    // Holding options by reference is sound across the waits: it is a by-value parameter and lives
    // in the coroutine frame.
    const auto step = [&options](const char* name) {
        if (options.onStep)
            options.onStep(QString::fromLatin1(name));
    };

    auto store = std::make_unique<KeyValueStore>(options.storePath);
    // A problem on opening is only logged; the start goes on with the store as it is.
    if (!store->lastOpenProblem().isEmpty())
        AppLog::warning(kAppTag, store->lastOpenProblem());
    auto settings = std::make_unique<SettingsStore>(store.get(), options.clock);
    step("settings");

    auto access = std::make_unique<ServiceAccess>(*settings, *options.clock);
    if (options.loadStoredDomainConfig)
        co_await options.loadStoredDomainConfig(*settings);
    else
        access->domainConfig().loadStored();
    step("domain config");

    if (options.migrateSettings)
        options.migrateSettings(*settings);
    else
        runSettingsMigrations(*settings);
    step("migrations");

    const PackageInfo package = options.package;
    const DeviceInfo device = co_await readDeviceInfo(options.host);
    step("device");

    auto* vpn = new VpnConnection(options.host);
    // The factory needs the finished connection, so the driver is attached afterwards. Android
    // gets none even when a factory is given.
    if (!PlatformFlags::isAndroid() && options.createDesktopDriver)
        vpn->setDesktopDriver(options.createDesktopDriver(*vpn));
    step("vpn");

    // The hardware id has to be read here, because the next statement moves the store away. The
    // device is copied, as the start line still needs it.
    ClientInfo client { package.version, readOrCreateHwid(store.get()), device };
    auto controller
        = std::make_unique<AppController>(std::move(store), std::move(settings), vpn, std::move(client), options.clock);
    controller->setServiceAccess(std::move(access));
    // Only the seams are moved out of options; the host and the hooks are still used further down.
    controller->seams() = std::move(options.seams);
    controller->probes().probeCore().setHost(options.host);
    controller->setVersion(package.version);
    controller->setPreview(package.packageName.endsWith(QStringLiteral(".preview")));
    if (options.configureController)
        options.configureController(*controller);
    step("controller");

    // The listener goes on before the next wait: the host may report the
    // tunnel's status while the device queries below are answered.
    AppController* raw = controller.get();
    QObject::connect(vpn, &VpnConnection::changed, raw, &AppController::onVpnStatusChanged);
    step("status listener");

    controller->setAndroidSdk(co_await readAndroidSdk(options.host));
    controller->setTv(co_await readIsTv(options.host));
    step("platform");

    AppLog::info(kAppTag, startLine(package, device));
    step("start line");

    // None of these waits is guarded: an exception ends the start-up, destroys the controller held
    // here and reaches whoever awaits the task.
    co_await controller->loadCachedSubscription();
    step("cached subscription");

    controller->setHapticsEnabled(controller->settings().haptics());
    co_return controller;
}

namespace {

// Whichever comes first starts the checks; the others find them started.
struct FirstFrameStart {
    // Turns null when the controller is destroyed, so a late trigger does nothing.
    QPointer<AppController> controller;
    bool started = false;

    void start()
    {
        if (started || !controller)
            return;
        // Set before the call, so that a trigger arriving from within it returns at once.
        started = true;
        controller->startInternetChecks();
    }
};

// Owns a share of the state, which therefore outlives the wait. If the first frame comes after 400
// ms, this still wakes at 3000 ms and finds the checks started.
QCoro::Task<> startAfterWait(std::shared_ptr<FirstFrameStart> pending, Clock* clock)
{
    co_await clock->sleep(kFirstFrameWait);
    pending->start();
}

} // namespace

void startInternetChecksAfterFirstFrame(AppController& controller, QQuickWindow& window)
{
    auto pending = std::make_shared<FirstFrameStart>();
    pending->controller = &controller;
    const auto start = [pending] { pending->start(); };
    if (!window.isVisible()) {
        // With the controller as context, the call is dropped if the controller goes first. A
        // hidden window needs neither the frame signal nor the time limit.
        QTimer::singleShot(0, &controller, start);
        return;
    }
    // Swapped on the render thread; the controller's thread starts the checks.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &controller, start, Qt::SingleShotConnection);
    // A window that never draws (minimised at start) does not keep them off.
    fireAndForget(startAfterWait(pending, controller.clock()), kAppTag, QStringLiteral("internet checks"));
}

bool isLaunchedByLoginAgent()
{
    // An unset variable reads as empty text and gives false, as does "true" or "01".
    return qEnvironmentVariable("VORN_AUTOSTART") == u"1";
}

QCoro::Task<> clearStaleSystemProxy(DesktopPaths paths, Clock* clock)
{
    const HelperClient helper(std::move(paths), clock);
    try {
        // Only a helper that answers can have set the proxy.
        if (!co_await helper.helperVersion())
            co_return;
        // An exception from this call or from the version query ends in the handler below, so the
        // caller sees a normal finish.
        co_await helper.clearSystemProxy();
    } catch (const std::exception&) {
        // Nothing to clean up then; the start goes on.
    }
}

// Returns without waiting for start(), so the controller is not to be taken as fully started
// afterwards.
void initRootState(AppController& controller)
{
    controller.lifecycle()->ensureListening();
    fireAndForget(controller.start(), kAppTag, QStringLiteral("controller start"));
}

} // namespace vorn
