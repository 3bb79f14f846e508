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
    std::optional<qint64> updateIntervalHours; // the subscription's suggested interval, at least 1

    // From the response headers (lower-case names); never fails.
    static SubscriptionUsage fromHeaders(const QMap<QString, QString>& headers);
    bool isEmpty() const { return !usedBytes && !totalBytes && !expiresAt && !title && !updateIntervalHours; }
};

} // namespace vorn
