#pragma once

namespace vorn {

class RoutingConfig;
class SettingsStore;

// The stored routing model; absent or malformed text reads as the default.
RoutingConfig storedRouting(const SettingsStore& settings);
void storeRouting(SettingsStore& settings, const RoutingConfig& routing);

} // namespace vorn
