#pragma once

#include "core/appcontroller_types.h"
#include "updates/macinstall.h"

#include <qcorotask.h>

namespace vorn {

class AppController;

// The platform's installation of a downloaded release.
QCoro::Task<> installUpdate(
    UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress, StopCallback stop);

// The controller's download of the release: the download folder of the
// platform, progress into the controller, and the tunnel stopped with the
// reason "update" before the macOS swap. Throws what the installation threw.
QCoro::Task<> installControllerUpdate(AppController& controller, AppUpdate update);

} // namespace vorn
