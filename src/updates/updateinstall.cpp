/*
 * Picks the platform's installer and connects it to the controller. installControllerUpdate
 * gathers the services, the folder and two callbacks, and installUpdate passes them to the Android
 * or macOS routine. The controller is held through a QPointer, since it may be destroyed while a
 * task is suspended.
 */
#include "updates/updateinstall.h"

#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "platform/platformflags.h"
#include "service/formaterror.h"
#include "updates/androidupdate.h"

#include <QDir>
#include <QPointer>

namespace vorn {

QCoro::Task<> installUpdate(
    UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress, StopCallback stop)
{
    if (!services.access)
        throw MessageError(QStringLiteral("Нет доступных адресов загрузки vorn"));
    // Only the macOS routine receives stop; on Android the callback goes unused.
    if (PlatformFlags::isAndroid())
        co_await installAndroidUpdate(std::move(services), std::move(update), std::move(dir), std::move(progress));
    else
        co_await installMacUpdate(
            std::move(services), std::move(update), std::move(dir), std::move(progress), std::move(stop));
}

QCoro::Task<> installControllerUpdate(AppController& controller, AppUpdate update)
{
    QPointer<AppController> self(&controller);
    UpdateServices services = updateServicesOf(controller);
    QString dir = QDir::tempPath();
    if (PlatformFlags::isAndroid()) {
        dir = co_await updateCacheDir(services.host);
        // If the controller went away during the wait, the task ends quietly without installing.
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
        // A missing or already stopped tunnel needs no wait.
        if (self && self->vpn() && self->vpn()->status() != VpnStatus::stopped)
            co_await self->vpn()->stop(QStringLiteral("update"));
    };
    co_await installUpdate(std::move(services), std::move(update), dir, progress, stop);
}

} // namespace vorn
