#pragma once

#include "store/subscriptionusage.h"

#include <QString>

#include <optional>

namespace vorn {

// One probe's outcome for a location.
struct PingResult {
    std::optional<int> latencyMs;
    std::optional<double> speedMbps;
    std::optional<QString> exitCountry; // two capital letters
};

// An Android delta patch of a release.
struct OtaPatch {
    qint64 size = 0;
    QString url;
    QString sha256;
    QString targetSha256;
    qint64 targetSize = 0;
};

// A newer release as the update check finds it.
struct AppUpdate {
    QString version;
    QString downloadUrl;
    qint64 size = 0;
    QString notes;
    std::optional<OtaPatch> patch;
    // The disk image's name on macOS; empty on Android.
    QString assetName;
    // The release file's name on both platforms: its checksum list entry.
    QString fileName;
};

} // namespace vorn
