#pragma once

#include "base/appcontroller_types.h"
#include "updates/engine/updatedownload.h"
#include "updates/engine/updatesetup.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

using StopCallback = std::function<QCoro::Task<>()>;

// The script that swaps the bundles once the old process is gone. Its
// positional parameters: 1 old process id, 2 staged bundle, 3 target bundle,
// 4 the xattr tool, 5 the open tool; no path is ever part of its text.
QString swapScript();

// The bundle of the running executable (three folders up, ending ".app").
std::optional<QString> runningAppBundlePath();
// Whether the bundle's folder takes a new bundle: not translocated, not on a
// mounted image, and writable.
bool canReplaceAppBundle(const QString& path);
// Hands the file to the system's opener and waits for it.
QCoro::Task<> openWithSystem(const MacUpdateTools& tools, QString path);

// Mounts the disk image, copies the new bundle beside the running one and
// starts the swap script; then stops the tunnel and ends the process. False
// when it fell back to opening the disk image.
QCoro::Task<bool> stageMacUpdate(UpdateOptions options, StopCallback stop, QString dmgPath);

// Checks the release against the checksum list, downloads it into a fresh
// private folder inside dir, verifies it and stages it.
QCoro::Task<> installMacUpdate(
    UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress, StopCallback stop);

} // namespace vorn
