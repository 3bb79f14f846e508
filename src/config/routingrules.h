#pragma once

#include "config/routingconfig.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace vorn {

// The fixed entry lists behind the presets and modes.
QStringList adsPresetEntries();
QStringList russiaPresetEntries();
QStringList mobileWhitelistEntries();
QStringList blockedOnlyEntries();

// Zero, one or two rules for the valid entries: the domain rule first, then
// the address rule, each carrying the route's key.
nlohmann::ordered_json rulesForEntries(const QStringList& entries, const nlohmann::ordered_json& route);
// A domain entry in the core's form; bare domains and links become suffixes.
QString normalizeDomainEntry(const QString& entry);

} // namespace vorn
