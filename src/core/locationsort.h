#pragma once

#include "base/locations.h"

#include <QList>

namespace vorn {

class AppController;

// Pinned locations in pin order first, then the rest in the chosen order.
QList<Location> sortDesktopLocations(
    const AppController& controller, const QList<Location>& locations, DesktopSort sort);

} // namespace vorn
