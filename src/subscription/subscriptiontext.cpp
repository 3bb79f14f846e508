/*
 * Gives QML the link hint, the add prompt's condition and the traffic texts without needing a
 * controller. Loose QML values are converted to typed ones, free functions make the decisions, and
 * the results return as maps whose keys QML reads by name.
 */
#include "subscription/subscriptiontext.h"

#include "service/serviceendpoints.h"
#include "subscription/addflow.h"
#include "subscription/subscriptionview.h"

#include <QDateTime>

namespace vorn {

namespace {

std::optional<qint64> bytesOf(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Null is tested apart from the conversion, so a missing amount stays unknown and does not
    // turn into 0 bytes.
    if (!value.isValid() || value.isNull() || !ok)
        return std::nullopt;
    return qint64(number);
}

} // namespace

SubscriptionText* SubscriptionText::of(QQmlEngine& engine)
{
    return engine.singletonInstance<SubscriptionText*>(qmlTypeId("Vorn.Subscription", 1, 0, "SubscriptionText"));
}

QString SubscriptionText::linkHint()
{
    return QStringLiteral("https://") + ServiceEndpoints::builtInSubscriptionHosts().first() + QStringLiteral("/sub/…");
}

bool SubscriptionText::showsAddPrompt(int tabIndex, bool hasSubscriptionUrl)
{
    // The qualifier is needed: a plain call would find this member first and recurse.
    return vorn::showsAddPrompt(tabIndex, hasSubscriptionUrl);
}

QVariantMap SubscriptionText::trafficLeft(double usedBytes, double totalBytes)
{
    const TrafficLeftView view = trafficLeftView(qint64(usedBytes), qint64(totalBytes));
    return { { QStringLiteral("text"), view.text }, { QStringLiteral("low"), view.low } };
}

QVariantMap SubscriptionText::trafficCard(
    const QVariant& usedBytes, const QVariant& totalBytes, const QVariant& expiresAt) const
{
    std::optional<QDateTime> expiry;
    // A value that does not convert to a valid date counts as no expiry.
    if (expiresAt.isValid() && !expiresAt.isNull() && expiresAt.toDateTime().isValid())
        expiry = expiresAt.toDateTime();
    const TrafficCardView view
        = trafficCardView(
        bytesOf(usedBytes), bytesOf(totalBytes), expiry, m_clock ? m_clock->now() : QDateTime::currentDateTime());
    return { { QStringLiteral("expiryText"), view.expiryText }, { QStringLiteral("showsUsage"), view.showsUsage },
        { QStringLiteral("fraction"), view.fraction }, { QStringLiteral("usageText"), view.usageText } };
}

} // namespace vorn
