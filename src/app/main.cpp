#include "core/appcontroller.h"
#include "store/applog.h"
#include "base/desktoppaths.h"
#include "base/detached.h"
#include "base/errorhooks.h"
#include "base/licences.h"
#include "base/quitsignals.h"
#include "base/runfolder.h"
#include "base/singleinstance.h"
#include "core/rootlinks.h"
#include "store/settingsstore.h"
#include "core/startup.h"
#include "core/vpnconnection.h"
#include "look/toast.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"
#include "shell/desktopshell.h"
#include "desktop/standinhotkeys.h"
#include "updates/screens/updatesheet.h"
#ifdef VORN_PHONE
#include "core/vpnservicestandin.h"
#include "updates/engine/updatehoststandin.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSslSocket>
#include <QStandardPaths>
#include <QThreadPool>

#include <qcorotask.h>

#include <memory>

using namespace vorn;

namespace {

#ifndef VORN_VERSION
#define VORN_VERSION "0.0.0"
#endif
#ifndef VORN_BUILD_NUMBER
#define VORN_BUILD_NUMBER ""
#endif

constexpr auto kPackageName = "local.vorn.vorn";

constexpr auto kRootView = "qrc:/qt/qml/Vorn/Shell/MainShell.qml";

// The objects that live as long as the process.
struct Application {
    SystemClock clock;
    std::unique_ptr<AppLog> journal;
    FakeHost host; // the native host's stand-in on this platform
    LicenceRegistry licences;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<StandInHotkeys> hotkeyHost; // the host's side of the global hot keys
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<RootLinks> links; // the phone's deep links and shortcuts
    std::unique_ptr<QQmlApplicationEngine> engine;
#ifdef VORN_PHONE
    // The developer's phone and TV path: the host's VPN service runs the stand-in core.
    std::unique_ptr<VpnServiceStandin> phoneService;
    // The host's side of vorn/update: the updates section asks it for its cache folder.
    std::unique_ptr<UpdateHostStandIn> updateHost;
    bool tv = false;
#endif
};

QCoro::Task<> startApplication(Application& app)
{
    co_await app.journal->ready();
    installErrorHooks();
    registerLicences(app.licences);

    StartupOptions options;
    options.clock = &app.clock;
    options.host = &app.host;
    options.storePath = KeyValueStore::defaultFilePath();
    options.package
        = { QStringLiteral(VORN_VERSION), QStringLiteral(VORN_BUILD_NUMBER), QString::fromLatin1(kPackageName) };
    options.createDesktopDriver
        = [&app](VpnConnection& vpn) { return makeDesktopCoreDriver(vpn, &app.clock, applicationDesktopPaths()); };
#ifdef VORN_PHONE
    app.phoneService = std::make_unique<VpnServiceStandin>(app.host, app.clock);
    const QString phoneCoreRecord = runFolderPath() + QStringLiteral("/phone-core.json");
    fireAndForget(
        stopLeftoverProcess(phoneCoreRecord, &app.clock), QStringLiteral("App"), QStringLiteral("leftover core"));
    app.phoneService->runCore(DesktopPaths().resourcesDir, phoneCoreRecord);
    // Nothing is installed here, so no package to patch: updates come whole.
    const QDir caches(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    const QString updateCache = caches.filePath(QStringLiteral("phone-update"));
    QDir().mkpath(updateCache);
    app.updateHost = std::make_unique<UpdateHostStandIn>(app.host, updateCache, QString());
    app.host.answerDeviceQueries();
    app.host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("device"),
        QVariantMap { { QStringLiteral("model"), QStringLiteral("vorn-phone") }, { QStringLiteral("tv"), app.tv } });
    options.storePath = QFileInfo(options.storePath).dir().filePath(QStringLiteral("phone-settings.json"));
#endif
    try {
        app.controller = co_await createAppController(std::move(options));
    } catch (const std::exception& e) {
        AppLog::error(QStringLiteral("App"), QStringLiteral("start-up failed"), QString::fromUtf8(e.what()));
        app.journal->flush();
        QCoreApplication::exit(1);
        co_return;
    }

    app.engine = std::make_unique<QQmlApplicationEngine>();
    prepareQmlEngine(*app.engine);
    app.hotkeyHost = std::make_unique<StandInHotkeys>(app.host);
    app.host.answerClipboardImage(10 * 1024 * 1024); // the desktop host's clipboard picture
    app.shell = std::make_unique<DesktopShell>(*app.controller, &app.clock, &app.host,
        DesktopShell::Options { LoginAgent(), isLaunchedByLoginAgent(), nullptr });
    app.engine->setInitialProperties({ { QStringLiteral("controller"), QVariant::fromValue(app.controller.get()) },
        { QStringLiteral("shell"), QVariant::fromValue(app.shell.get()) } });
    app.engine->load(QUrl(QString::fromLatin1(kRootView)));
    auto* window = app.engine->rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow*>(app.engine->rootObjects().constFirst());
    if (!window) {
        AppLog::error(QStringLiteral("App"), QStringLiteral("the root view did not load"));
        app.journal->flush();
        QCoreApplication::exit(1);
        co_return;
    }

    if (!PlatformFlags::isAndroid()) {
        // A named value: g++ 12 destroys a braced temporary in a co_await twice.
        const DesktopPaths paths = applicationDesktopPaths();
        co_await stopLeftoverProcess(paths.coreRecord, &app.clock);
        co_await clearStaleSystemProxy(paths, &app.clock);
        QQmlEngine* engine = app.engine.get();
        app.shell->state()->setToastFunction(
            [engine](const QString& text) { ToastHost::of(*engine)->showToast(text); });
        co_await app.shell->setUp(window);
        // The menu-bar icon and the quit item end the application from now on.
        QApplication::setQuitOnLastWindowClosed(false);
    } else {
#ifdef VORN_PHONE
        window->resize(androidWindowSize(app.tv, window->screen() ? window->screen()->availableSize() : QSize()));
#endif
        window->show();
    }
    startInternetChecksAfterFirstFrame(*app.controller, *window);
    QQmlEngine* engine = app.engine.get();
    MainShellState* mainShell = app.shell->mainShell();
    // The automatic update check's offer opens the update sheet over the window.
    QPointer<QQuickWindow> sheetWindow(window);
    AppController* controller = app.controller.get();
    mainShell->setUpdatePresenter([sheetWindow, controller](const AppUpdate& update) {
        if (sheetWindow)
            fireAndForget(showUpdateDialog(sheetWindow->contentItem(), *controller, update), QStringLiteral("Update"),
                QStringLiteral("update sheet"));
    });
    app.links = std::make_unique<RootLinks>(*app.controller, app.host,
        RootLinks::Ui { [engine](const QString& text) { ToastHost::of(*engine)->showSnackBar(text); },
            [mainShell] { mainShell->selectTab(0); } });
    app.links->initState();
    initRootState(*app.controller);
    for (const QString& link : deepLinksIn(QCoreApplication::arguments().mid(1)))
        fireAndForget(app.links->openLink(link), QStringLiteral("App"), QStringLiteral("deep link"));
}

// SIGTERM and SIGINT end the application as its own quit does; before the
// shell exists nothing has been changed yet.
void quitOnSignal(Application& app)
{
    if (app.shell)
        fireAndForget(app.shell->quit(), QStringLiteral("App"), QStringLiteral("quit on a signal"));
    else
        QCoreApplication::exit(0);
}

// What a second start handed over: its window comes up and its deep links open.
void takeHandedArguments(Application& app, const QStringList& arguments)
{
    if (app.shell)
        app.shell->raiseWindow();
    if (!app.links)
        return;
    for (const QString& link : deepLinksIn(arguments))
        fireAndForget(app.links->openLink(link), QStringLiteral("App"), QStringLiteral("deep link"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorn"));
    QApplication::setOrganizationName(QStringLiteral("vorn"));
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    // Until the menu-bar icon exists, closing the window ends the application.
    QApplication::setQuitOnLastWindowClosed(true);

    // One copy per user: a second start hands over its arguments and ends.
    SingleInstance instance(instanceSocketPath(runFolderPath()));
    if (instance.handOverOrServe(QCoreApplication::arguments().mid(1)))
        return 0;
    QuitSignals quitSignals;

    // Loading the TLS backend takes about 10 ms; done beside the start, it is
    // ready when the first request (the pairing's) asks before the first frame.
    QThreadPool::globalInstance()->start([] { QSslSocket::supportsSsl(); });

    Application app;
#ifdef VORN_PHONE
    PlatformFlags::setAndroid(true);
    app.tv = QCoreApplication::arguments().contains(QStringLiteral("--tv"));
#endif
    app.journal = std::make_unique<AppLog>(&app.clock, AppLog::defaultFilePath());
    QObject::connect(&quitSignals, &QuitSignals::received, &qtApp, [&app] { quitOnSignal(app); });
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &qtApp,
        [&app](const QStringList& arguments) { takeHandedArguments(app, arguments); });
    auto starting = startApplication(app);

    const int code = QApplication::exec();
    app.engine.reset();
    app.shell.reset();
    app.journal->flush();
    if (app.controller)
        app.controller->settings().store()->flush();
    return code;
}
