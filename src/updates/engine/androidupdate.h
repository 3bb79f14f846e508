#pragma once

#include "base/appcontroller_types.h"
#include "updates/engine/updatedownload.h"
#include "updates/engine/updatesetup.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

class HttpClient;
class PlatformHost;
class ServiceAccess;

// The checksum list's entry for the release file, or none.
using ChecksumProvider = std::function<QCoro::Task<std::optional<QString>>()>;

inline constexpr qint64 kPatchManifestMaxBytes = 8192;
inline constexpr int kMaxPatchEntries = 16;

QString updateChannelName();

// Whether a release file name may have a delta patch.
bool isPatchableApkName(const QString& name);
// The patch manifest's checks against the release: format 1, the release's
// size and at most 16 patches.
bool isUsableManifest(const nlohmann::ordered_json& manifest, qint64 targetSize);

// A delta patch from the installed package to this release, or none.
QCoro::Task<std::optional<OtaPatch>> findOtaPatch(
    UpdateServices services, qint64 targetSize, QString apkName, QString downloadUrl, ChecksumProvider provider);

QCoro::Task<QByteArray> fetchPatchManifest(ServiceAccess& access, HttpClient& client, QUrl uri);

// Downloads the patch, lets the host rebuild the package into target and
// checks it; false (with a journal line) when any of it failed.
QCoro::Task<bool> applyOtaPatch(
    UpdateServices services, OtaPatch patch, QString dir, QString target, ProgressCallback progress);

// The Android installation: the patch when it works, else the full package,
// checked against the checksum list before the host installs it.
QCoro::Task<> installAndroidUpdate(UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress);

// The host's cache folder; empty when it gives none.
QCoro::Task<QString> updateCacheDir(PlatformHost* host);

} // namespace vorn
