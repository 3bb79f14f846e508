#pragma once

#include "base/appcontroller_types.h"
#include "updates/engine/macinstall.h"

#include <qcorotask.h>

namespace vorn {

// The platform's installation of a downloaded release.
QCoro::Task<> installUpdate(
    UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress, StopCallback stop);

} // namespace vorn
