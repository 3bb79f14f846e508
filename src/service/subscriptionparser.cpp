#include "service/subscriptionparser.h"

#include "config/assembly.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionsummary.h"

#include <QtNumeric>

#include <limits>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

json parseJson(const QString& text)
{
    try {
        return json::parse(text.toStdString());
    } catch (const json::exception& e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
}

bool hasOutboundsList(const json& value)
{
    if (!value.is_object())
        return false;
    const auto it = value.find("outbounds");
    return it != value.end() && it->is_array();
}

std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

bool isSubscriptionShape(const QString& body)
{
    const json doc = parseJson(body);
    if (doc.is_array()) {
        for (const json& item : doc)
            if (!hasOutboundsList(item))
                return false;
        return true;
    }
    return hasOutboundsList(doc);
}

QList<Location> parseSubscriptionLocations(const QString& body)
{
    const QString trimmed = body.trimmed();
    if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u'{'))
        throw SubscriptionError(QStringLiteral("Подписка пришла не в формате vorn. Обновите подписку в боте."));
    json doc = parseJson(trimmed);
    if (!doc.is_array())
        doc = json::array({doc});
    QList<Location> locations;
    for (json& item : doc) {
        if (!item.is_object())
            continue;
        const auto remarks = item.find("remarks");
        const QString name = remarks == item.end() ? QString() : jsonText(*remarks).trimmed();
        if (name.isEmpty())
            continue;
        locations.append(Location(name, std::move(item)));
    }
    return locations;
}

SubscriptionUsage SubscriptionUsage::fromHeaders(const HeaderMap& headers)
{
    SubscriptionUsage usage;
    if (headers.contains(QStringLiteral("subscription-userinfo"))) {
        QMap<QString, qint64> values;
        for (const QString& piece : headers.value(QStringLiteral("subscription-userinfo")).split(u';')) {
            const QStringList parts = piece.split(u'=');
            if (parts.size() != 2)
                continue;
            if (const auto value = parseInteger(parts[1].trimmed()))
                values.insert(parts[0].trimmed(), *value);
        }
        // Saturates: two huge counters must not wrap into a negative use.
        qint64 used = 0;
        if (qAddOverflow(values.value(QStringLiteral("upload"), 0), values.value(QStringLiteral("download"), 0), &used))
            used = values.value(QStringLiteral("upload"), 0) < 0 ? std::numeric_limits<qint64>::min()
                                                                 : std::numeric_limits<qint64>::max();
        usage.usedBytes = used;
        if (values.contains(QStringLiteral("total")))
            usage.totalBytes = values.value(QStringLiteral("total"));
        const qint64 expire = values.value(QStringLiteral("expire"), 0);
        if (expire >= 1)
            usage.expiresAt = QDateTime::fromSecsSinceEpoch(expire).toLocalTime();
    }
    if (headers.contains(QStringLiteral("profile-title"))) {
        const QString title = headers.value(QStringLiteral("profile-title"));
        usage.title = title;
        if (title.startsWith(QStringLiteral("base64:")))
            if (const auto text = decodeBase64Text(title.mid(7)))
                usage.title = *text;
    }
    if (headers.contains(QStringLiteral("profile-update-interval"))) {
        const auto hours = parseInteger(headers.value(QStringLiteral("profile-update-interval")).trimmed());
        if (hours && *hours >= 1)
            usage.updateIntervalHours = *hours;
    }
    return usage;
}

} // namespace vorn
