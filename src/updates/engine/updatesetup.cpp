/*
 * Creates a controller's update options on first request and finds the same child object again on
 * later ones.
 */
#include "updates/engine/updatesetup.h"

#include "updates/engine/updatelog.h"

namespace vorn {

Q_LOGGING_CATEGORY(lcUpdates, "vorn.updates")

UpdateSetup& UpdateSetup::of(QObject& controller)
{
    auto* setup = controller.findChild<UpdateSetup*>(QString(), Qt::FindDirectChildrenOnly);
    if (!setup)
        setup = new UpdateSetup(&controller);
    return *setup;
}

} // namespace vorn
