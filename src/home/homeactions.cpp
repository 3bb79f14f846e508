#include "home/homeactions.h"

#include "base/detached.h"
#include "home/addproxyform.h"
#include "home/locationactions.h"

#include <QQuickItem>

namespace vorn {

void HomeActions::openAddProxySheet(QQuickItem* context, AppController* controller)
{
    fireAndForget(showAddProxySheet(context, controller), QStringLiteral("Proxy"), QStringLiteral("add-proxy sheet"));
}

void HomeActions::showLocationActions(QQuickItem* context, AppController* controller, const QString& name)
{
    if (!controller)
        return;
    if (const auto location = controller->findAnyLocation(name))
        fireAndForget(vorn::showLocationActions(context, controller, *location), QStringLiteral("Locations"),
            QStringLiteral("action sheet"));
}

void HomeActions::pingLocations(AppController* controller)
{
    if (controller)
        fireAndForget(controller->pingLocations(), QStringLiteral("Ping"), QStringLiteral("ping run"));
}

} // namespace vorn
