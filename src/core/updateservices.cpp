/*
 * Connects the update engine to a controller: collects the access, host and options it needs, then
 * runs an installation whose callbacks lead back into the controller. The controller may go away
 * while that runs, so the callbacks hold a guarded pointer and test it before each use.
 */
#include "core/updateservices.h"

#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "platform/platformflags.h"
#include "updates/engine/androidupdate.h"

#include <QDir>
#include <QPointer>

namespace vorn {

UpdateServices updateServicesOf(AppController& controller)
{
    UpdateServices services;
    services.access = controller.serviceAccess();
    services.host = controller.vpn() ? controller.vpn()->host() : nullptr;
    QPointer<AppController> guard(&controller);
    services.installId = [guard] { return guard ? guard->installId() : QString(); };
    services.options = UpdateSetup::of(controller).options;
    return services;
}

QCoro::Task<> installControllerUpdate(AppController& controller, AppUpdate update)
{
    QPointer<AppController> self(&controller);
    UpdateServices services = updateServicesOf(controller);
    QString dir = QDir::tempPath();
    if (PlatformFlags::isAndroid()) {
        dir = co_await updateCacheDir(services.host);
        // The controller may have gone during the wait; the installation has not begun, so nothing
        // needs undoing.
        if (!self)
            co_return;
    }
    ProgressCallback progress = [self](double value) {
        if (!self)
            return;
        self->setUpdateProgress(value);
        self->notify();
    };
    StopCallback stop = [self]() -> QCoro::Task<> {
        // A tunnel in any state but stopped, error included, is asked to stop.
        if (self && self->vpn() && self->vpn()->status() != VpnStatus::stopped)
            co_await self->vpn()->stop(QStringLiteral("update"));
    };
    co_await installUpdate(std::move(services), std::move(update), dir, progress, stop);
}

} // namespace vorn
