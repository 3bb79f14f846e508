#include "home/homeactions.h"

#include "core/detached.h"
#include "home/addproxyform.h"

#include <QQuickItem>

namespace vorn {

void HomeActions::openAddProxySheet(QQuickItem* context, AppController* controller)
{
    fireAndForget(showAddProxySheet(context, controller), QStringLiteral("Proxy"), QStringLiteral("add-proxy sheet"));
}

void HomeActions::showLocationActions(QQuickItem* context, AppController* controller, const QString& name)
{
    // Seam: the action sheet comes with the per-location actions.
    Q_UNUSED(context);
    Q_UNUSED(controller);
    Q_UNUSED(name);
}

void HomeActions::pingLocations(AppController* controller)
{
    if (controller)
        fireAndForget(controller->pingLocations(), QStringLiteral("Ping"), QStringLiteral("ping run"));
}

} // namespace vorn
