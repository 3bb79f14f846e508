#pragma once

#include <QString>

#include <functional>

namespace vorn {

class SettingsStore;

// One-time carry-over of the older version's settings; each runs once
// behind its own flag and never deletes or changes a legacy key.
void migrateLegacySettings(SettingsStore& settings);
void migrateRoutingSettings(SettingsStore& settings);
void migrateProxySettings(SettingsStore& settings, const std::function<bool(const QString&)>& isProxyLink);

} // namespace vorn
