#include "service/formaterror.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionparser.h"

#include <QTest>

using namespace vorn;

class TestSubscriptionParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locations()
    {
        const auto list = parseSubscriptionLocations(QStringLiteral(
            R"(  [{"remarks":"Нидерланды","outbounds":[]},{"remarks":7,"outbounds":[]},{"remarks":"   "},)"
            R"(3,{"outbounds":[]},{"remarks":" Германия ","outbounds":[],"x":1.0}]  )"));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].name(), QStringLiteral("Нидерланды"));
        QCOMPARE(list[1].name(), QStringLiteral("7"));
        QCOMPARE(list[2].name(), QStringLiteral("Германия"));
        // The whole element is the document, numbers keep their kind.
        QCOMPARE(QString::fromStdString(list[2].config().dump()),
                 QStringLiteral(R"({"remarks":" Германия ","outbounds":[],"x":1.0})"));
        QCOMPARE(parseSubscriptionLocations(QStringLiteral(R"({"remarks":"A"})")).size(), 1);
        QVERIFY(parseSubscriptionLocations(QStringLiteral("[]")).isEmpty());
    }

    void refusals()
    {
        try {
            parseSubscriptionLocations(QStringLiteral("vless://abc"));
            QFAIL("accepted a link list");
        } catch (const SubscriptionError& e) {
            QCOMPARE(e.message(), QStringLiteral("Подписка пришла не в формате vorn. Обновите подписку в боте."));
        }
        QVERIFY_THROWS_EXCEPTION(FormatError, parseSubscriptionLocations(QStringLiteral("[{")));
    }

    void shape_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty list") << "[]" << true;
        QTest::newRow("empty object") << "{}" << false;
        QTest::newRow("one object") << R"({"outbounds":[]})" << true;
        QTest::newRow("one bad element") << R"([{"outbounds":[]},{"remarks":"x"}])" << false;
        QTest::newRow("outbounds not a list") << R"([{"outbounds":{}}])" << false;
        QTest::newRow("number") << "5" << false;
    }

    void shape()
    {
        QFETCH(QString, body);
        QFETCH(bool, ok);
        QCOMPARE(isSubscriptionShape(body), ok);
    }

    void usage_data()
    {
        QTest::addColumn<QString>("userinfo");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total"); // -1: none
        QTest::addColumn<qint64>("expire"); // 0: none
        QTest::newRow("compact") << "upload=10;download=20;total=100;expire=0" << qint64(30) << qint64(100) << qint64(0);
        QTest::newRow("blanks") << "upload = 10; download=20; total=100; expire=1767225600" << qint64(30) << qint64(100)
                                << qint64(1767225600);
        QTest::newRow("capital name ignored") << "Upload=10; download=5" << qint64(5) << qint64(-1) << qint64(0);
        QTest::newRow("not a number") << "upload=x;download=3;total=abc" << qint64(3) << qint64(-1) << qint64(0);
        QTest::newRow("three parts") << "upload=1=2;download=4" << qint64(4) << qint64(-1) << qint64(0);
        QTest::newRow("sum past the largest number saturates")
            << "upload=9223372036854775807; download=1" << qint64(9223372036854775807LL) << qint64(-1) << qint64(0);
        QTest::newRow("sum past the smallest number saturates")
            << "upload=-9223372036854775807; download=-2" << qint64(-9223372036854775807LL - 1) << qint64(-1)
            << qint64(0);
    }

    void usage()
    {
        QFETCH(QString, userinfo);
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        QFETCH(qint64, expire);
        const auto u = SubscriptionUsage::fromHeaders({{QStringLiteral("subscription-userinfo"), userinfo}});
        QCOMPARE(u.usedBytes, std::optional<qint64>(used));
        QCOMPARE(u.totalBytes, total < 0 ? std::optional<qint64>() : std::optional<qint64>(total));
        QCOMPARE(u.expiresAt.has_value(), expire > 0);
        if (expire > 0)
            QCOMPARE(u.expiresAt->toSecsSinceEpoch(), expire);
    }

    void titleAndInterval()
    {
        const auto title = [](const QString& t) {
            return SubscriptionUsage::fromHeaders({{QStringLiteral("profile-title"), t}}).title.value_or(QString());
        };
        QCOMPARE(title(QStringLiteral("base64:") + QString::fromLatin1(QStringLiteral("Мой vorn").toUtf8().toBase64())),
                 QStringLiteral("Мой vorn"));
        QCOMPARE(title(QStringLiteral("base64:***")), QStringLiteral("base64:***"));
        QCOMPARE(title(QStringLiteral("base64:") + QString::fromLatin1(QByteArray("\xff\xfe").toBase64())),
                 QStringLiteral("base64://4="));
        QCOMPARE(title(QStringLiteral(" plain ")), QStringLiteral(" plain "));
        const auto interval = [](const QString& v) {
            return SubscriptionUsage::fromHeaders({{QStringLiteral("profile-update-interval"), v}}).updateIntervalHours;
        };
        QCOMPARE(interval(QStringLiteral("0")), std::optional<qint64>());
        QCOMPARE(interval(QStringLiteral("-5")), std::optional<qint64>());
        QCOMPARE(interval(QStringLiteral("abc")), std::optional<qint64>());
        QCOMPARE(interval(QStringLiteral(" 12 ")), std::optional<qint64>(12));
        // Past what an int holds: the hours stay as sent, never wrapped to a negative number.
        QCOMPARE(interval(QStringLiteral("2147483648")), std::optional<qint64>(2147483648LL));
        QCOMPARE(interval(QStringLiteral("9223372036854775807")), std::optional<qint64>(9223372036854775807LL));
        const auto empty = SubscriptionUsage::fromHeaders({});
        QVERIFY(empty.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionParser)
#include "tst_subscriptionparser.moc"
