#pragma once

#include "service/subscriptionparser.h"

#include <QDateTime>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

// The text after "base64:" as standard Base64 of strict UTF-8; none when
// either step fails.
std::optional<QString> decodeBase64Text(const QString& encoded);

// The first non-empty of the named headers, trimmed; a "base64:" value is
// decoded, and one that does not decode gives none without trying the next.
std::optional<QString> firstHeaderText(const HeaderMap& headers, const QStringList& names);

// What the screens show of the subscription; made anew on each request.
struct SubscriptionSummary {
    QString url;
    std::optional<qint64> usedBytes;
    std::optional<qint64> totalBytes;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> updatedAt;
    int locationCount = 0;
    std::optional<QString> supportUrl;
    std::optional<QString> announcement;

    std::function<QCoro::Task<>()> refresh;
    std::function<QCoro::Task<>()> remove;
    // The Russian reason the link was not taken, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString)> changeLink;

    // The fields from the stored link, answer headers and time, and the usage.
    static SubscriptionSummary from(const QString& url, const SubscriptionUsage& usage, const HeaderMap& headers,
        std::optional<QDateTime> updatedAt, int locationCount);
};

} // namespace vorn
