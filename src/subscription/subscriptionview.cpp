#include "subscription/subscriptionview.h"

#include "look/locationdisplay.h"
#include "service/russianformat.h"
#include "service/subscriptionsummary.h"
#include "subscription/servicelinks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorn {

namespace {

using std::chrono::microseconds;

constexpr qint64 kMicrosPerHour = 3'600'000'000;
constexpr qint64 kMicrosPerDay = 86'400'000'000;

// The form of the plural rule without the number.
QString pluralWord(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const QString phrase = pluralRu(n, one, few, many);
    // Cuts after the first space, so "5 дней" leaves "дней"; a phrase without a space stays whole,
    // since indexOf() then gives -1.
    return phrase.mid(phrase.indexOf(u' ') + 1);
}

bool endsInOne(qint64 n)
{
    // The remainder of a negative number is negative in C++, so it is shifted into 0 to 9: -1
    // gives 9. With the next line, 1 and 21 pass while 11 and 111 do not.
    const qint64 r10 = ((n % 10) + 10) % 10;
    const qint64 r100 = ((n % 100) + 100) % 100;
    return r10 == 1 && r100 != 11;
}

microseconds between(const QDateTime& from, const QDateTime& to)
{
    // Precise to the millisecond, and negative when the second time is the earlier one.
    return microseconds(from.msecsTo(to) * 1000);
}

} // namespace

bool isExpired(const std::optional<QDateTime>& expiresAt, const QDateTime& now)
{
    // Strict: at the very instant of expiry the subscription still counts as active. Without a
    // date it does not expire.
    return expiresAt && *expiresAt < now;
}

ExpiryView expiryView(const std::optional<QDateTime>& expiresAt, const QDateTime& now)
{
    ExpiryView view;
    view.known = expiresAt.has_value();
    const bool expired = isExpired(expiresAt, now);
    std::optional<qint64> days;
    std::optional<qint64> leftMicros;
    if (expiresAt) {
        leftMicros = between(now, *expiresAt).count();
        // Whole days, rounded down: 3 days 23 hours gives 3 and is still "soon", 4 days is not.
        days = std::max<qint64>(0, *leftMicros / kMicrosPerDay);
    }
    const bool soon = !expired && days && *days <= 3;
    // days and leftMicros are set together, so testing one allows reading the other.
    view.hoursMode = !expired && leftMicros && *days == 0;
    view.state = expired ? ExpiryState::expired : soon ? ExpiryState::soon : ExpiryState::active;
    view.badgeText = expired ? QStringLiteral("истекла")
        : soon               ? QStringLiteral("скоро закончится")
                             : QStringLiteral("активна");
    if (!expired && expiresAt) {
        // Hours are rounded down too, but not below 1: 5 h 40 min gives 5, and 20 minutes gives 1
        // instead of 0.
        view.count = int(view.hoursMode ? std::max<qint64>(1, *leftMicros / kMicrosPerHour) : *days);
        const QString unit = view.hoursMode
            ? pluralWord(*view.count, QStringLiteral("час"), QStringLiteral("часа"), QStringLiteral("часов"))
            : pluralWord(*view.count, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
        // The verb follows the number like the noun: 21 takes "остался", 11 and 2 take "осталось".
        const QString verb = endsInOne(*view.count) ? QStringLiteral("остался") : QStringLiteral("осталось");
        view.unitAndVerb = unit + u' ' + verb;
    }
    if (expiresAt) {
        view.dateText = (expired ? QStringLiteral("закончилась") : QStringLiteral("до")) + u' '
            + formatExpiryDay(expiresAt->toLocalTime(), now.toLocalTime());
    }
    return view;
}

UsageView usageView(std::optional<qint64> usedBytes, std::optional<qint64> totalBytes)
{
    UsageView view;
    const qint64 used = usedBytes.value_or(0);
    view.unlimited = !totalBytes || *totalBytes < 1;
    // Stays empty for unlimited traffic, so no bar value is made up; usage above the total is held
    // at 1.
    if (totalBytes && *totalBytes > 0)
        view.fraction = std::clamp(double(used) / double(*totalBytes), 0.0, 1.0);
    view.usedText = formatTraffic(used);
    if (view.unlimited) {
        view.restText = QStringLiteral("  использовано");
    } else {
        view.restText = QStringLiteral("  из ") + formatTraffic(*totalBytes);
        view.percentText = QString::number(std::lround(view.fraction.value_or(0) * 100)) + u'%';
        // Uses the unrounded fraction: 904 of 1000 reads "90%" and already sets the error.
        view.barError = view.fraction.value_or(0) > 0.9;
    }
    return view;
}

QString locationCountText(int count)
{
    return pluralRu(count, QStringLiteral("локация"), QStringLiteral("локации"), QStringLiteral("локаций"));
}

QString updatedText(const std::optional<QDateTime>& updatedAt, const QDateTime& now)
{
    if (!updatedAt)
        return {};
    return QStringLiteral("обновлено ") + formatUpdatedAgo(updatedAt->toLocalTime(), now.toLocalTime());
}

StatusCardView statusCardView(const SubscriptionSummary& summary, const QDateTime& now)
{
    StatusCardView view;
    if (summary.expiresAt) {
        view.title = formatTimeLeft(between(now, *summary.expiresAt));
        view.dateLine = formatExpiryDate(summary.expiresAt->toLocalTime(), now.toLocalTime());
    } else {
        view.title = QStringLiteral("подписка");
    }
    // Needs a real limit and a known usage, whereas usageView() counts a missing usage as 0.
    view.showsChip = summary.totalBytes && *summary.totalBytes >= 1 && summary.usedBytes;
    return view;
}

TrafficLeftView trafficLeftView(qint64 usedBytes, qint64 totalBytes)
{
    // Overuse gives 0, and the upper bound is kept from going negative because clamp needs ordered
    // bounds. With a total of 1000, 950 used leaves 50 and is low (500 < 1000); 900 used leaves
    // 100 and is not.
    const qint64 left = std::clamp<qint64>(totalBytes - usedBytes, 0, std::max<qint64>(0, totalBytes));
    // Strictly below a tenth, compared without rounding.
    return { QStringLiteral("осталось ") + formatBytes(left), left * 10 < totalBytes };
}

TrafficCardView trafficCardView(std::optional<qint64> usedBytes, std::optional<qint64> totalBytes,
    const std::optional<QDateTime>& expiresAt, const QDateTime& now)
{
    TrafficCardView view;
    if (expiresAt)
        view.expiryText = formatExpiryShort(expiresAt->toLocalTime(), now.toLocalTime());
    view.showsUsage = usedBytes.has_value();
    // Without a known usage there is no usage text, even when the total is known.
    if (!usedBytes)
        return view;
    const bool unlimited = !totalBytes || *totalBytes < 1;
    if (unlimited) {
        view.usageText = formatTraffic(*usedBytes) + QStringLiteral(" использовано");
    } else {
        view.fraction = std::clamp(double(*usedBytes) / double(*totalBytes), 0.0, 1.0);
        view.usageText = formatTraffic(*usedBytes) + QStringLiteral(" из ") + formatTraffic(*totalBytes);
    }
    return view;
}

SupportChoice supportChoice(bool knownServiceLink, const std::optional<QString>& supportUrl)
{
    // The in-app chat needs no link, so it is left empty.
    if (knownServiceLink)
        return { true, {} };
    const QString given = supportUrl.value_or(QString()).trimmed();
    return { false, given.startsWith(QStringLiteral("https://")) ? given : kSupportBotUrl };
}

} // namespace vorn
