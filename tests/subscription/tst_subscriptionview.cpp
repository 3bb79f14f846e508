/*
 * Checks the functions that turn raw subscription values into the texts and flags shown on screen.
 * They get the current time as an argument, so a fixed moment makes the results repeatable without
 * a clock or an event loop. Most cases are tables whose rows sit at or near the points where
 * wording, rounding or a warning changes. The expected strings are Russian, so plural forms are
 * part of what is checked.
 */
#include "service/subscriptionsummary.h"
#include "subscription/subscriptionview.h"

#include <QTest>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// Noon on 1 March, so an offset of a few hours stays on the same day and a day count leads to an
// easily read date.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
constexpr qint64 kGiB = 1073741824;

// Returns an optional because QTest needs the row value to have exactly the column's type. Minutes
// and hours convert to seconds implicitly.
std::optional<QDateTime> after(std::chrono::seconds offset) { return kNow.addSecs(offset.count()); }

} // namespace

// What the page and home cards show for a summary, at a fixed now.
class TestSubscriptionView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A count of -1 stands for no count at all. The wording follows Russian plurals: 21 takes the
    // singular form, while 11 takes the plural one despite its last digit.
    void expiry_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("expiresAt");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("unitAndVerb");
        QTest::addColumn<QString>("date");
        QTest::newRow("no expiry") << std::optional<QDateTime>() << "активна" << -1 << "" << "";
        // Less than an hour still counts as 1 here, so the text does not say that nothing is left.
        QTest::newRow("40 minutes") << after(40min) << "скоро закончится" << 1 << "час остался"
                                    << "до 1 марта";
        QTest::newRow("5 hours") << after(5h) << "скоро закончится" << 5 << "часов осталось" << "до 1 марта";
        // 77 hours are 3 days and 5 hours; the rest is dropped, and the end falls on 4 March at
        // 17:00. The badge still warns here but no longer does at 96 hours.
        QTest::newRow("3 days 5 hours") << after(77h) << "скоро закончится" << 3 << "дня осталось" << "до 4 марта";
        QTest::newRow("4 days") << after(96h) << "активна" << 4 << "дня осталось" << "до 5 марта";
        QTest::newRow("11 days") << after(264h) << "активна" << 11 << "дней осталось" << "до 12 марта";
        QTest::newRow("21 days") << after(504h) << "активна" << 21 << "день остался" << "до 22 марта";
        QTest::newRow("one second ago") << after(-1s) << "истекла" << -1 << "" << "закончилась 1 марта";
        // The year is added because it differs from the current one; the row above, in the same
        // year, goes without it.
        QTest::newRow("last year") << std::optional(QDateTime(QDate(2025, 12, 28), QTime(10, 0))) << "истекла" << -1
                                   << "" << "закончилась 28 декабря 2025";
    }
    void expiry()
    {
        QFETCH(std::optional<QDateTime>, expiresAt);
        QFETCH(QString, badge);
        QFETCH(int, count);
        QFETCH(QString, unitAndVerb);
        QFETCH(QString, date);
        const ExpiryView view = expiryView(expiresAt, kNow);
        QCOMPARE(view.badgeText, badge);
        // Maps a missing count to the -1 used in the table.
        QCOMPARE(view.count.value_or(-1), count);
        QCOMPARE(view.unitAndVerb, unitAndVerb);
        QCOMPARE(view.dateText, date);
        QCOMPARE(view.known, expiresAt.has_value());
    }

    // Sizes below 10 keep one decimal and larger ones drop it, as in 9.5 against 12. The two
    // leading spaces in the rest text are part of the expected value.
    void usage_data()
    {
        QTest::addColumn<std::optional<qint64>>("used");
        QTest::addColumn<std::optional<qint64>>("total");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<QString>("usedText");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("barError");
        using O = std::optional<qint64>;
        QTest::newRow("no limit") << O(3 * kGiB / 2) << O() << true << "1.5 ГБ" << "  использовано" << "" << false;
        // A total of zero means no limit, just like a missing total, and unknown usage is shown as
        // zero.
        QTest::newRow("zero limit") << O() << O(0) << true << "0 МБ" << "  использовано" << "" << false;
        QTest::newRow("95 %") << O(95 * kGiB / 10) << O(10 * kGiB) << false << "9.5 ГБ" << "  из 10 ГБ" << "95%"
                              << true;
        // The bar turns to its error state only above 90 %, so the exact value still passes as
        // normal.
        QTest::newRow("exactly 90 %") << O(9 * kGiB) << O(10 * kGiB) << false << "9.0 ГБ" << "  из 10 ГБ" << "90%"
                                      << false;
        // 12 of 10 GiB would be 120 %; the percentage stops at 100, while the used text keeps the
        // real amount.
        QTest::newRow("over the limit") << O(12 * kGiB) << O(10 * kGiB) << false << "12 ГБ" << "  из 10 ГБ"
                                        << "100%" << true;
    }
    void usage()
    {
        QFETCH(std::optional<qint64>, used);
        QFETCH(std::optional<qint64>, total);
        QFETCH(bool, unlimited);
        QFETCH(QString, usedText);
        QFETCH(QString, rest);
        QFETCH(QString, percent);
        QFETCH(bool, barError);
        const UsageView view = usageView(used, total);
        QCOMPARE(view.unlimited, unlimited);
        QCOMPARE(view.usedText, usedText);
        QCOMPARE(view.restText, rest);
        QCOMPARE(view.percentText, percent);
        QCOMPARE(view.barError, barError);
        // A missing or zero total has no fraction, which also keeps zero from being used as a
        // divisor.
        QCOMPARE(view.fraction.has_value(), total.value_or(0) > 0);
    }

    void metaRow()
    {
        QCOMPARE(locationCountText(1), QStringLiteral("1 локация"));
        QCOMPARE(locationCountText(3), QStringLiteral("3 локации"));
        // 11 takes the form for many, although it ends in 1.
        QCOMPARE(locationCountText(11), QStringLiteral("11 локаций"));
        QCOMPARE(updatedText(std::nullopt, kNow), QString());
        // 61 minutes are rounded down to one hour.
        QCOMPARE(updatedText(kNow.addSecs(-61 * 60), kNow), QStringLiteral("обновлено 1 час назад"));
    }

    void statusCard_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("expiresAt");
        QTest::addColumn<std::optional<qint64>>("used");
        QTest::addColumn<std::optional<qint64>>("total");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("dateLine");
        QTest::addColumn<bool>("chip");
        using O = std::optional<qint64>;
        QTest::newRow("no expiry, unlimited") << std::optional<QDateTime>() << O(5) << O() << "подписка" << "" << false;
        // The title rounds down, so 40 minutes give 0 hours, whereas expiryView() gives 1 for the
        // same time. The date line names the year even when it is the current one.
        QTest::newRow("40 minutes, limited") << after(40min) << O(5) << O(100) << "0 ч" << "до 1 марта 2026" << true;
        // The limit is known but the usage is not, so there is nothing to subtract and no chip.
        QTest::newRow("expired, no usage") << after(-1h) << O() << O(100) << "закончилась"
                                           << "закончилась 1 марта 2026" << false;
        // A zero total counts as unlimited, which hides the chip even though the usage is known.
        QTest::newRow("12 days") << after(12 * 24h + 1h) << O(0) << O(0) << "12 дней" << "до 13 марта 2026" << false;
    }
    void statusCard()
    {
        QFETCH(std::optional<QDateTime>, expiresAt);
        QFETCH(std::optional<qint64>, used);
        QFETCH(std::optional<qint64>, total);
        QFETCH(QString, title);
        QFETCH(QString, dateLine);
        QFETCH(bool, chip);
        SubscriptionSummary summary;
        summary.expiresAt = expiresAt;
        summary.usedBytes = used;
        summary.totalBytes = total;
        const StatusCardView view = statusCardView(summary, kNow);
        QCOMPARE(view.title, title);
        QCOMPARE(view.dateLine, dateLine);
        QCOMPARE(view.showsChip, chip);
    }

    void trafficLeft_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("low");
        // Exactly a tenth left is not yet low.
        QTest::newRow("10 % left") << 9 * kGiB << 10 * kGiB << "осталось 1.0 ГБ" << false;
        // 0.99 GiB is left, which is 1013.76 MiB and rounds to 1014. Under one GiB the text
        // changes to the smaller unit.
        QTest::newRow("9.9 % left") << 10 * kGiB - kGiB * 99 / 100 << 10 * kGiB << "осталось 1014 МБ" << true;
        // The remainder would be negative and is held at zero.
        QTest::newRow("over the limit") << 11 * kGiB << 10 * kGiB << "осталось 0 КБ" << true;
        QTest::newRow("half") << 5 * kGiB << 10 * kGiB << "осталось 5.0 ГБ" << false;
    }
    void trafficLeft()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QFETCH(bool, low);
        const TrafficLeftView view = trafficLeftView(used, total);
        QCOMPARE(view.text, text);
        QCOMPARE(view.low, low);
    }

    void tvCard()
    {
        TrafficCardView unlimited = trafficCardView(2 * kGiB, std::nullopt, after(96h), kNow);
        QCOMPARE(unlimited.expiryText, QStringLiteral("до 5 марта"));
        QVERIFY(unlimited.showsUsage);
        // Without a limit the bar stays empty, though the usage text is still shown.
        QCOMPARE(unlimited.fraction, 0.0);
        QCOMPARE(unlimited.usageText, QStringLiteral("2.0 ГБ использовано"));

        TrafficCardView limited = trafficCardView(kGiB, 4 * kGiB, std::nullopt, kNow);
        QCOMPARE(limited.expiryText, QString());
        QCOMPARE(limited.fraction, 0.25);
        QCOMPARE(limited.usageText, QStringLiteral("1.0 ГБ из 4.0 ГБ"));

        // A known total alone is not enough; without the used amount the usage is hidden.
        QVERIFY(!trafficCardView(std::nullopt, 4 * kGiB, std::nullopt, kNow).showsUsage);
    }

    // When known is true the chat wins and the link stays empty, even with a support address
    // given. Otherwise an https address is used after trimming, and a plain http or missing one
    // gives way to the default bot link.
    void support_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<std::optional<QString>>("supportUrl");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QString>("link");
        using O = std::optional<QString>;
        QTest::newRow("service link") << true << O("https://t.me/other") << true << "";
        QTest::newRow("plain web support") << false << O("http://help.example.com") << false
                                           << "https://t.me/vorn_support_bot";
        QTest::newRow("trimmed support") << false << O("  https://help.example.com/x  ") << false
                                         << "https://help.example.com/x";
        QTest::newRow("none") << false << O() << false << "https://t.me/vorn_support_bot";
    }
    void support()
    {
        QFETCH(bool, known);
        QFETCH(std::optional<QString>, supportUrl);
        QFETCH(bool, chat);
        QFETCH(QString, link);
        const SupportChoice choice = supportChoice(known, supportUrl);
        QCOMPARE(choice.chat, chat);
        QCOMPARE(choice.link, link);
    }
};

// No application object is created, since these functions only turn values into values. A case
// that needs an event loop or GUI classes would need another main macro.
QTEST_APPLESS_MAIN(TestSubscriptionView)
#include "tst_subscriptionview.moc"
