#pragma once

#include "config/location.h"

#include <optional>

namespace vorn {

// The entry's name, an arrow and the exit's name.
QString chainName(const QString& entry, const QString& exit);

// The exit's document with the entry's main outbound dialed in front of the
// exit's main outbound; nothing when the two cannot form a chain.
std::optional<Location> buildChainLocation(const Location& entry, const Location& exit);

} // namespace vorn
