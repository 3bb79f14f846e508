#pragma once

#include "base/appcontroller_types.h"
#include "updates/engine/updatesetup.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace vorn {

class HttpClient;
class ServiceAccess;

inline constexpr qint64 kFeedMaxBytes = 262144;
inline constexpr qint64 kChecksumsMaxBytes = 16384;
inline constexpr std::chrono::milliseconds kCheckConnectTimeout = 4s;
inline constexpr std::chrono::milliseconds kFeedOpenTimeout = 5s;
inline constexpr std::chrono::milliseconds kFeedReadTimeout = 8s;

// The release feed and checksum list of this platform, below an API base.
QString releasesPath();
QString checksumsPath();

// The release file of this platform: ".apk" on Android, "-macos.dmg" on macOS.
bool isPlatformAsset(const QString& name);
// A JSON value as text: strings as they are, missing or null as empty,
// anything else in its JSON form.
QString jsonText(const nlohmann::ordered_json& object, const char* key);

// The checksum of one file from a checksum list, or none.
std::optional<QString> checksumFromList(const QString& list, const QString& fileName);

// One feed attempt on one API base: the validated release array.
QCoro::Task<nlohmann::ordered_json> fetchReleaseFeedFrom(
    HttpClient& client, QUrl uri, QString version, std::function<QString()> installId);

// The newest release when it is newer than currentVersion; none otherwise.
// Throws the failover's error when no base gave a valid feed.
QCoro::Task<std::optional<AppUpdate>> fetchLatestRelease(
    UpdateServices services, QString currentVersion, std::optional<QString> proxy);

// The checksum list's entry for the file, or none on any failure.
QCoro::Task<std::optional<QString>> fetchExpectedSha256(ServiceAccess& access, HttpClient& client, QString fileName);
// The same with a client of its own (5 s to connect), closed right after.
QCoro::Task<std::optional<QString>> fetchExpectedSha256(ServiceAccess& access, QString fileName);

} // namespace vorn
