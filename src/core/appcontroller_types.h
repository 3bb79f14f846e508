#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace vorn {

// What the subscription's response headers told about its use.
struct SubscriptionUsage {
    std::optional<qint64> usedBytes;
    std::optional<qint64> totalBytes;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> title;
    std::optional<int> updateIntervalHours; // the subscription's suggested interval

    // From the response headers (lower-case names); never fails.
    static SubscriptionUsage fromHeaders(const QMap<QString, QString>& headers);
    bool isEmpty() const { return !usedBytes && !totalBytes && !expiresAt && !title && !updateIntervalHours; }
};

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
};

} // namespace vorn
