/*
 * Builds Russian phrases for expiry dates, remaining time, the age of an update and traffic.
 * Calendar dates are shown in local time, while durations are cut to whole units by integer
 * division, with pluralRu() choosing the noun form for most of them. The current moment is passed
 * in, so results depend only on the arguments and the system time zone.
 */
#include "service/russianformat.h"

#include <QtNumeric>

#include <array>
#include <limits>

namespace vorn {

namespace {

using std::chrono::microseconds;

constexpr qint64 kMinuteUs = 60'000'000;
constexpr qint64 kHourUs = 3'600'000'000;
constexpr qint64 kDayUs = 86'400'000'000;
constexpr qint64 kMiB = 1'048'576;
constexpr qint64 kGiB = 1'073'741'824;

enum class PluralForm { one, few, many };

// The last digit picks the form unless the last two are a teen: 1 and 21 are one, 11 is many, 22
// is few, 12 is many.
PluralForm pluralForm(qint64 n)
{
    const qint64 r10 = ((n % 10) + 10) % 10;
    const qint64 r100 = ((n % 100) + 100) % 100;
    if (r10 == 1 && r100 != 11)
        return PluralForm::one;
    if (r10 >= 2 && r10 <= 4 && !(r100 >= 12 && r100 <= 14))
        return PluralForm::few;
    return PluralForm::many;
}

// Clamped: dates hundreds of thousands of years apart would overflow the microseconds.
qint64 ageUs(const QDateTime& from, const QDateTime& to)
{
    const qint64 ms = from.msecsTo(to);
    qint64 us = 0;
    // On overflow the sign decides: a target before the start clamps to the minimum, a later one
    // to the maximum.
    if (qMulOverflow(ms, qint64(1000), &us))
        return ms < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return us;
}

QString dayAndMonth(const QDateTime& date)
{
    const QDate d = date.toLocalTime().date();
    return QString::number(d.day()) + u' ' + genitiveMonth(d.month());
}

QString expiryPrefix(const QDateTime& date, const QDateTime& now)
{
    // The comparison is strict, so the exact moment of expiry still counts as not ended.
    return date < now ? QStringLiteral("закончилась") : QStringLiteral("до");
}

} // namespace

QString pluralRu(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const PluralForm form = pluralForm(n);
    return QString::number(n) + u' ' + (form == PluralForm::one ? one : form == PluralForm::few ? few : many);
}

QString genitiveMonth(int month)
{
    static const std::array<const char16_t*, 12> months = {u"января", u"февраля", u"марта",    u"апреля",
                                                           u"мая",    u"июня",    u"июля",     u"августа",
                                                           u"сентября", u"октября", u"ноября", u"декабря"};
    // An invalid QDate has month 0 and gets an empty name here.
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf16(months[month - 1]);
}

QString formatExpiryDay(const QDateTime& date, const QDateTime& now)
{
    QString out = dayAndMonth(date);
    const int year = date.toLocalTime().date().year();
    // Both years are local. Seen in December 2025, a date in January 2026 gets its year, while one
    // later that December does not.
    if (year != now.toLocalTime().date().year())
        out += u' ' + QString::number(year);
    return out;
}

QString formatExpiryDate(const QDateTime& date, const QDateTime& now)
{
    return expiryPrefix(date, now) + u' ' + dayAndMonth(date) + u' '
        + QString::number(date.toLocalTime().date().year());
}

QString formatExpiryShort(const QDateTime& date, const QDateTime& now)
{
    return expiryPrefix(date, now) + u' ' + dayAndMonth(date);
}

QString formatTimeLeft(microseconds left)
{
    const qint64 us = left.count();
    if (us < 0)
        return QStringLiteral("закончилась");
    // Less than a day shows whole hours, so 59 minutes is "0 ч"; 47 hours is already "1 день".
    if (us < kDayUs)
        return QString::number(us / kHourUs) + QStringLiteral(" ч");
    return pluralRu(us / kDayUs, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
}

QString formatUpdatedAgo(const QDateTime& moment, const QDateTime& now)
{
    const qint64 age = ageUs(moment, now);
    // A moment in the future has a negative age and also lands here.
    if (age < kMinuteUs)
        return QStringLiteral("только что");
    if (age < kHourUs)
        return pluralRu(age / kMinuteUs, QStringLiteral("минуту"), QStringLiteral("минуты"), QStringLiteral("минут"))
            + QStringLiteral(" назад");
    if (age >= kDayUs)
        return pluralRu(age / kDayUs, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"))
            + QStringLiteral(" назад");
    // Only 1 to 23 whole hours are left at this point: 90 minutes gives "1 час назад".
    return pluralRu(age / kHourUs, QStringLiteral("час"), QStringLiteral("часа"), QStringLiteral("часов"))
        + QStringLiteral(" назад");
}

QString formatTraffic(qint64 bytes)
{
    if (bytes < kGiB)
        return QString::number(double(bytes) / double(kMiB), 'f', 0) + QStringLiteral(" МБ");
    const double gib = double(bytes) / double(kGiB);
    // One decimal below 10 GiB, none from there on: 1.5 GiB is "1.5 ГБ", 10.4 GiB is "10 ГБ".
    return QString::number(gib, 'f', gib < 10 ? 1 : 0) + QStringLiteral(" ГБ");
}

} // namespace vorn
