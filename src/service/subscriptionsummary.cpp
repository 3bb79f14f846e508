/*
 * Builds the summary shown on the screens from parsed usage and raw response headers, decoding
 * Base64 header text on the way. The refresh, remove and changeLink callbacks stay empty in what
 * from returns, and calling an empty std::function throws.
 */
#include "service/subscriptionsummary.h"

#include "service/httpclient.h"

namespace vorn {

std::optional<QString> decodeBase64Text(const QString& encoded)
{
    // Without the abort flag Qt skips invalid characters and would return altered bytes instead of
    // a failure.
    const auto bytes = QByteArray::fromBase64Encoding(encoded.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8Strict(*bytes);
}

std::optional<QString> firstHeaderText(const HeaderMap& headers, const QStringList& names)
{
    static const QString kPrefix = QStringLiteral("base64:");
    for (const QString& name : names) {
        const QString value = headers.value(name).trimmed();
        if (value.isEmpty())
            continue;
        // The prefix is case-sensitive, and the rest is not trimmed again, so a space after the
        // colon makes decoding fail.
        if (value.startsWith(kPrefix))
            return decodeBase64Text(value.mid(kPrefix.size()));
        return value;
    }
    return std::nullopt;
}

SubscriptionSummary SubscriptionSummary::from(const QString& url, const SubscriptionUsage& usage,
    const HeaderMap& headers, std::optional<QDateTime> updatedAt, int locationCount)
{
    SubscriptionSummary summary;
    summary.url = url;
    summary.usedBytes = usage.usedBytes;
    summary.totalBytes = usage.totalBytes;
    summary.expiresAt = usage.expiresAt;
    summary.updatedAt = std::move(updatedAt);
    summary.locationCount = locationCount;
    summary.supportUrl
        = firstHeaderText(headers, { QStringLiteral("support-url"), QStringLiteral("profile-support-url") });
    summary.announcement = firstHeaderText(headers, { QStringLiteral("announce"), QStringLiteral("profile-announce") });
    return summary;
}

} // namespace vorn
