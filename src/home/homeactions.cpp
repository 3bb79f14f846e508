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
    if (!controller)
        return;
    // The subscription's locations; with none, the press would do nothing
    // visible, so it measures the user's own proxies and chains instead.
    std::optional<QList<Location>> targets;
    if (controller->locations().isEmpty())
        targets = controller->allLocations();
    fireAndForget(controller->pingLocations(targets), QStringLiteral("Ping"), QStringLiteral("ping run"));
}

} // namespace vorn
