/*
 * Gathers what the update code needs from an AppController into one UpdateServices value, with the
 * options copied from an UpdateSetup that is created on first use and kept as the controller's
 * child.
 */
#include "updates/updatesetup.h"

#include "core/appcontroller.h"
#include "updates/updatelog.h"

#include <QPointer>

namespace vorn {

Q_LOGGING_CATEGORY(lcUpdates, "vorn.updates")

UpdateSetup& UpdateSetup::of(AppController& controller)
{
    auto* setup = controller.findChild<UpdateSetup*>(QString(), Qt::FindDirectChildrenOnly);
    if (!setup)
        setup = new UpdateSetup(&controller);
    return *setup;
}

UpdateServices updateServicesOf(AppController& controller)
{
    UpdateServices services;
    services.access = controller.serviceAccess();
    services.host = controller.vpn() ? controller.vpn()->host() : nullptr;
    QPointer<AppController> guard(&controller);
    // The guard lets this callback outlive the controller; it then returns an empty string.
    services.installId = [guard] { return guard ? guard->installId() : QString(); };
    services.options = UpdateSetup::of(controller).options;
    return services;
}

} // namespace vorn
