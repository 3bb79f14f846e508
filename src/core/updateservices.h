#pragma once

#include "updates/engine/updateinstall.h"
#include "updates/engine/updatesetup.h"

#include <qcorotask.h>

namespace vorn {

class AppController;

// What the update code reaches of this controller.
UpdateServices updateServicesOf(AppController& controller);

// The controller's download of the release: the download folder of the
// platform, progress into the controller, and the tunnel stopped with the
// reason "update" before the macOS swap. Throws what the installation threw.
QCoro::Task<> installControllerUpdate(AppController& controller, AppUpdate update);

} // namespace vorn
