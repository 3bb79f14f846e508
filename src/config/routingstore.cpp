/*
 * Keeps the user's routing model as JSON text in the settings store.
 */
#include "config/routingstore.h"

#include "config/routingconfig.h"
#include "store/applog.h"
#include "store/settingsstore.h"

namespace vorn {

RoutingConfig storedRouting(const SettingsStore& settings)
{
    if (const std::optional<RoutingConfig> routing = RoutingConfig::tryFromJson(settings.routingText()))
        return *routing;
    // Absent or empty text does not get here, as it already reads as the default model.
    AppLog::warning(QStringLiteral("Config"), QStringLiteral("stored routing is malformed, using the default"));
    return RoutingConfig();
}

void storeRouting(SettingsStore& settings, const RoutingConfig& routing) { settings.setRoutingText(routing.toJsonText()); }

} // namespace vorn
