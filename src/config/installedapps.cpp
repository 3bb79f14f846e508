/*
 * Asks the host for its applications over a method channel and turns the untyped reply into
 * InstalledApp values, in reply order; parsing takes a plain QVariant and so needs no channel.
 */
#include "config/installedapps.h"

#include "platform/channels.h"

namespace vorn {

namespace {

QString asText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // An entry without a package or label, or an item that is no map, still gives a row, with the
    // text "null" in the gaps.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

} // namespace

QList<InstalledApp> parseInstalledApps(const QVariant& reply)
{
    QList<InstalledApp> apps;
    for (const QVariant& item : reply.toList()) {
        const QVariantMap entry = item.toMap();
        const QVariant system = entry.value(QStringLiteral("system"));
        // Only a real boolean true marks a system app; the number 1 or the text "true" does not.
        apps.append({asText(entry.value(QStringLiteral("package"))), asText(entry.value(QStringLiteral("label"))),
                     system.typeId() == QMetaType::Bool && system.toBool()});
    }
    return apps;
}

QCoro::Task<QList<InstalledApp>> listInstalledApps(MethodChannel* vpnChannel)
{
    const QVariant reply = co_await vpnChannel->invokeMethod(QStringLiteral("apps"));
    co_return parseInstalledApps(reply);
}

} // namespace vorn
