/*
 * Chooses the installation path by platform once service access is present; the stop callback goes
 * only to the macOS path.
 */
#include "updates/engine/updateinstall.h"

#include "platform/platformflags.h"
#include "service/formaterror.h"
#include "updates/engine/androidupdate.h"

#include <QDir>

namespace vorn {

QCoro::Task<> installUpdate(
    UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress, StopCallback stop)
{
    // In a coroutine this exception reaches the caller when the task is awaited, not at the call.
    if (!services.access)
        throw MessageError(QStringLiteral("Нет доступных адресов загрузки vorn"));
    if (PlatformFlags::isAndroid())
        co_await installAndroidUpdate(std::move(services), std::move(update), std::move(dir), std::move(progress));
    else
        co_await installMacUpdate(
            std::move(services), std::move(update), std::move(dir), std::move(progress), std::move(stop));
}

} // namespace vorn
