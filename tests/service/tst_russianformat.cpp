/*
 * Pins the exact Russian wording the formatting functions give for counts, traffic, time left,
 * expiry dates and the age of an update. The table-driven tests pair a _data slot, which fills
 * rows, with a slot of the same name that fetches each row and compares. Functions that need a
 * present moment receive the fixed now(), noon on 15 June 2026, so results don't depend on the day
 * of the run.
 */
#include "service/russianformat.h"

#include <QTest>

using namespace vorn;
using namespace std::chrono;

class TestRussianFormat : public QObject {
    Q_OBJECT

    static QDateTime now() { return QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime); }

private Q_SLOTS:
    void plural_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        // The last digit alone doesn't choose the word: 11, 12, 14, 111 and 112 take the third
        // form, while 21 returns to the first and 22 to the second. Zero and -1 take the third
        // form too.
        const QList<QPair<qint64, const char*>> cases = {
            {1, "1 день"},    {2, "2 дня"},     {5, "5 дней"},     {11, "11 дней"},   {12, "12 дней"},
            {14, "14 дней"},  {21, "21 день"},  {22, "22 дня"},    {25, "25 дней"},   {111, "111 дней"},
            {112, "112 дней"}, {0, "0 дней"},   {-1, "-1 дней"},
        };
        for (const auto& [n, text] : cases)
            QTest::addRow("%lld", n) << n << QString::fromUtf8(text);
    }

    void plural()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(pluralRu(n, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")), expected);
    }

    void traffic_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // The rows sit on the edges of unit and rounding: one byte below a GiB still reads as 1024
        // МБ, and 9.96 GiB rounds to 10.0 with its decimal kept, while 10 GiB and above show none.
        const qint64 gib = 1'073'741'824;
        QTest::newRow("zero") << qint64(0) << "0 МБ";
        QTest::newRow("just under a GiB") << gib - 1 << "1024 МБ";
        QTest::newRow("1.5 GiB") << gib * 3 / 2 << "1.5 ГБ";
        QTest::newRow("9.96 GiB") << qint64(9.96 * double(gib)) << "10.0 ГБ";
        QTest::newRow("10 GiB") << gib * 10 << "10 ГБ";
        QTest::newRow("123.4 GiB") << qint64(123.4 * double(gib)) << "123 ГБ";
    }

    void traffic()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(formatTraffic(bytes), expected);
    }

    void timeLeft()
    {
        // Time left is cut down, not rounded: 23 h 59 min gives 23 hours.
        QCOMPARE(formatTimeLeft(minutes(59)), QStringLiteral("0 ч"));
        QCOMPARE(formatTimeLeft(hours(23) + minutes(59)), QStringLiteral("23 ч"));
        QCOMPARE(formatTimeLeft(hours(24)), QStringLiteral("1 день"));
        QCOMPARE(formatTimeLeft(hours(24 * 5)), QStringLiteral("5 дней"));
        QCOMPARE(formatTimeLeft(-seconds(1)), QStringLiteral("закончилась"));
    }

    void expiry()
    {
        const QDateTime march5(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime);
        const QDateTime dec28(QDate(2027, 12, 28), QTime(10, 0), Qt::LocalTime);
        QCOMPARE(formatExpiryDay(march5, now()), QStringLiteral("5 марта"));
        QCOMPARE(formatExpiryDay(dec28, now()), QStringLiteral("28 декабря 2027"));
        // A past date carries its year even when it is the current one, unlike formatExpiryDay().
        QCOMPARE(formatExpiryDate(march5, now()), QStringLiteral("закончилась 5 марта 2026"));
        QCOMPARE(formatExpiryDate(dec28, now()), QStringLiteral("до 28 декабря 2027"));
        QCOMPARE(formatExpiryShort(dec28, now()), QStringLiteral("до 28 декабря"));
    }

    void updatedAgo_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59 s") << qint64(59) << "только что";
        QTest::newRow("future") << qint64(-3600) << "только что";
        QTest::newRow("1 min") << qint64(60) << "1 минуту назад";
        QTest::newRow("22 min") << qint64(22 * 60) << "22 минуты назад";
        QTest::newRow("61 min") << qint64(61 * 60) << "1 час назад";
        QTest::newRow("5 h") << qint64(5 * 3600) << "5 часов назад";
        QTest::newRow("25 h") << qint64(25 * 3600) << "1 день назад";
        QTest::newRow("3 days") << qint64(3 * 86400) << "3 дня назад";
        // A million years apart overflows the microseconds: the age is clamped, so
        // the far past stays long ago and the far future stays "just now".
        QTest::newRow("a million years ago") << qint64(31'556'952'000'000) << "106751991 день назад";
        // The day count in the row above is the largest signed 64-bit number of microseconds
        // divided by 86,400,000,000 per day, with the fraction dropped.
        QTest::newRow("a million years ahead") << qint64(-31'556'952'000'000) << "только что";
    }

    void updatedAgo()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        QCOMPARE(formatUpdatedAgo(now().addSecs(-secondsAgo), now()), expected);
    }
};

QTEST_GUILESS_MAIN(TestRussianFormat)
#include "tst_russianformat.moc"
