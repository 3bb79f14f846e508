#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace vorn {

// Russian wording of counts, dates, remaining time and traffic for the
// subscription screens. "now" is passed in so the phrases can be tested.

// n, a blank and the form the Russian plural rule chooses.
QString pluralRu(qint64 n, const QString& one, const QString& few, const QString& many);

QString genitiveMonth(int month); // 1..12

QString formatExpiryDay(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
QString formatExpiryDate(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
QString formatExpiryShort(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
QString formatTimeLeft(std::chrono::microseconds left);
QString formatUpdatedAgo(const QDateTime& moment, const QDateTime& now = QDateTime::currentDateTime());
QString formatTraffic(qint64 bytes);

} // namespace vorn
