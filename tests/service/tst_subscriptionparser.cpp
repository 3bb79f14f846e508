/*
 * Holds the subscription parser to a reference built on a plain nlohmann parse of the complete
 * body. referenceParse and referenceShape work out the expected names, documents, shape answer or
 * error text, and sameAsWholeParse compares them with the parser for each body in its table.
 * Smaller slots pin fixed cases for names, refusals and shape. The last ones leave the body aside
 * and read usage figures, title and update interval from answer headers.
 */
#include "service/formaterror.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionparser.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <variant>

using namespace vorn;
using json = nlohmann::ordered_json;

namespace {

// What a parse of the whole body to one tree gives: the named items, or the
// parser's error.
struct Reference {
    // In the order of the body. It stays empty when error is set, because referenceParse returns
    // before filling it.
    QList<std::pair<QString, json>> items;
    std::optional<QString> error;
};

// The order of the checks matters: operator[] on a const json must not be asked for a missing key,
// so contains comes before it.
bool hasOutbounds(const json& item)
{
    return item.is_object() && item.contains("outbounds") && item["outbounds"].is_array();
}

// isSubscriptionShape's answer from the whole tree of the body as it stands.
std::variant<bool, QString> referenceShape(const QString& body)
{
    // The body is not trimmed here, unlike in referenceParse, so the same text can be refused here
    // and accepted there. An empty list gives true, since all_of holds when there is nothing to
    // check.
    try {
        const json doc = json::parse(body.toStdString());
        return doc.is_array() ? std::all_of(doc.begin(), doc.end(), hasOutbounds) : hasOutbounds(doc);
    } catch (const json::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

Reference referenceParse(const QString& body)
{
    Reference reference;
    json doc;
    try {
        doc = json::parse(body.trimmed().toStdString());
    } catch (const json::exception& e) {
        reference.error = QString::fromUtf8(e.what());
        return reference;
    }
    // A lone value is treated as a list of one. If it is not an object, the loop below skips it
    // and no items result.
    if (!doc.is_array())
        doc = json::array({ doc });
    for (const json& item : doc) {
        if (!item.is_object() || !item.contains("remarks"))
            continue;
        const json& remarks = item["remarks"];
        // A string is taken without its quotes and any other value as its JSON text, so 7 gives
        // the name "7". A name that is empty after trimming drops the item.
        const QString name
            = QString::fromStdString(remarks.is_string() ? remarks.get<std::string>() : remarks.dump()).trimmed();
        if (!name.isEmpty())
            reference.items.append({ name, item });
    }
    return reference;
}

} // namespace

class TestSubscriptionParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locations()
    {
        // Of the six elements three remain: the blank name, the bare 3 and the object without
        // remarks are passed over without an error, and the number 7 becomes a name.
        const auto list = parseSubscriptionLocations(QStringLiteral(
            R"(  [{"remarks":"Нидерланды","outbounds":[]},{"remarks":7,"outbounds":[]},{"remarks":"   "},)"
            R"(3,{"outbounds":[]},{"remarks":" Германия ","outbounds":[],"x":1.0}]  )"));
        // The count is compared first because a failed comparison ends the test before list[2]
        // could reach past the end.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].name(), QStringLiteral("Нидерланды"));
        QCOMPARE(list[1].name(), QStringLiteral("7"));
        // Only the name is trimmed; the document checked next keeps the blanks in its remarks.
        QCOMPARE(list[2].name(), QStringLiteral("Германия"));
        // The whole element is the document, numbers keep their kind.
        QCOMPARE(QString::fromStdString(list[2].config().dump()),
                 QStringLiteral(R"({"remarks":" Германия ","outbounds":[],"x":1.0})"));
        // Outbounds are not needed here: a lone object with a name makes one location, though
        // isSubscriptionShape would answer false for it.
        QCOMPARE(parseSubscriptionLocations(QStringLiteral(R"({"remarks":"A"})")).size(), 1);
        QVERIFY(parseSubscriptionLocations(QStringLiteral("[]")).isEmpty());
    }

    // Each item is cut from the body and parsed alone; the result must be
    // what parsing the whole body gives, errors included.
    void sameAsWholeParse_data()
    {
        // accepted tells whether parseSubscriptionLocations takes the body. The shape check can
        // still refuse the same body, as it sees the text untrimmed.
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("accepted");
        // Every item is spelt as a dump of its tree spells it, blanks aside.
        QTest::addColumn<bool>("dumpSpelling");
        QTest::newRow("compact") << QString::fromUtf8(
            R"([{"remarks":"A","outbounds":[{"tag":"p","protocol":"vless","settings":{"vnext":[{"address":"a.example",)"
            R"("port":8443}]}},{"tag":"d","protocol":"freedom"}],"routing":{"rules":[{"outboundTag":"p"}]}}])")
                                 << true << true;
        QTest::newRow("pretty") << QString::fromUtf8("[\r\n  {\n\t\"remarks\" : \"Б 1\",\n    \"outbounds\": [\n"
                                                     "      {\"tag\": \"x\", \"protocol\": \"Trojan\",\n"
                                                     "       \"settings\": {\"servers\": [ {\"address\": \"t.example\", "
                                                     "\"port\" : 443 } ] } } ],\n"
                                                     "    \"routing\": { \"balancers\": [ { \"tag\": \"b\" } ] }\n"
                                                     "  } ,\n  { \"remarks\": \"Б 2\", \"n\": [ 1 , -2.5 , true ,"
                                                     " null ] }\n]\n")
                                << true << true;
        QTest::newRow("brackets, commas and escapes in strings")
            // (not raw strings: moc misreads a backslash before a quote in them)
            << QString::fromUtf8("[{\"remarks\":\"a]b}c,[{\",\"q\":\"\\\"]}\\\\\",\"t\":\"\\\\\\\\\"},{\"remarks\":\"tail\\\\\"},"
                                 "{\"remarks\":\"\\u0041\\/\\b\\f\\n\\r\\t\",\"k\\\"]\":{\"x\":\"}\"}}]")
            << true << false;
        QTest::newRow("unicode") << QString::fromUtf8(
            R"([{"remarks":"🇩🇪 Берлин","s":"\u00e9\ud83d\ude00 é 😀","outbounds":[{"tag":"h","protocol":"hysteria2",)"
            R"("settings":{"address":"h.example"}}]}])")
                                 << true << false;
        // Only objects directly in the outer list are items. The one named inside sits a level
        // deeper and is not picked up, which leaves B alone.
        QTest::newRow("nested lists and non-objects")
            << QStringLiteral(R"([[{"remarks":"inside"}],1,"s",null,true,{"remarks":"B","a":[[1,[2,[3]]],{},[]]}])")
            << true << true;
        // Two items remain, named 7 and {"a":[1]}. The missing, blank and empty names drop out.
        QTest::newRow("names: none, blank, number, object")
            << QStringLiteral(R"([{"outbounds":[]},{"remarks":" "},{"remarks":7},{"remarks":{"a":[1]}},{"remarks":""}])")
            << true << true;
        // A dump respells some of these, for example 1E+2 as 100.0, while the cut text keeps them
        // as sent. The two long integers are the largest unsigned and the smallest signed 64-bit
        // values, so they must not slip into floating point.
        QTest::newRow("number forms") << QStringLiteral(
            R"([{"remarks":"N","a":1.0,"b":1E+2,"c":-0,"d":18446744073709551615,"e":-9223372036854775808,"f":0.1e-2}])")
                                      << true << false;
        // The tree holds a key only once, but the cut text still has both entries, so it cannot
        // equal the dump.
        QTest::newRow("repeated key") << QStringLiteral(R"([{"remarks":"A","remarks":"B","x":1}])") << true << false;
        QTest::newRow("one object") << QStringLiteral("  {\"remarks\" : \"Solo\", \"outbounds\" : [] }\n") << true << true;
        QTest::newRow("empty list with blanks") << QStringLiteral("[ \n\t ]") << true << true;
        // QString::trimmed removes the no-break space and the line separator, although JSON does
        // not count them as blanks. Locations are therefore read, while the untrimmed shape check
        // refuses the body.
        QTest::newRow("blanks outside JSON's") << QString::fromUtf8("\u00a0[{\"remarks\":\"A\"}]\u2028") << true << true;
        // From here on the bodies are refused. No locations result, the comparison loop does not
        // run, and the last column has no effect.
        QTest::newRow("trailing garbage") << QStringLiteral(R"([{"remarks":"A"}] x)") << false << true;
        QTest::newRow("second list") << QStringLiteral(R"([{"remarks":"A"}][])") << false << true;
        QTest::newRow("object after object") << QStringLiteral(R"({"remarks":"A"} {"remarks":"B"})") << false << true;
        QTest::newRow("object then list") << QStringLiteral(R"({"remarks":"A"},[])") << false << true;
        QTest::newRow("truncated") << QStringLiteral(R"([{"remarks":"A"},{"remarks":"B")") << false << true;
        QTest::newRow("truncated in a string") << QStringLiteral(R"([{"remarks":"A\"}])") << false << true;
        QTest::newRow("missing colon") << QStringLiteral(R"([{"remarks":"A"},{"remarks" "B"}])") << false << true;
        // Dropping blanks without looking at their neighbours would turn [1 2] into [12] and tru e
        // into true, both valid JSON. These rows demand an error instead.
        QTest::newRow("numbers parted by blanks") << QStringLiteral(R"([{"remarks":"A","n":[1 2]}])") << false << true;
        QTest::newRow("literal parted by a blank") << QStringLiteral(R"([{"remarks":"A","v":tru e}])") << false << true;
        QTest::newRow("empty item") << QStringLiteral(R"([{"remarks":"A"},,{"remarks":"B"}])") << false << true;
        QTest::newRow("trailing comma") << QStringLiteral(R"([{"remarks":"A"},])") << false << true;
        QTest::newRow("only a comma") << QStringLiteral("[ , ]") << false << true;
        QTest::newRow("crossed brackets") << QStringLiteral(R"([{"remarks":"A"]})") << false << true;
        QTest::newRow("closed by a brace") << QStringLiteral(R"([{"remarks":"A"}})") << false << true;
        QTest::newRow("raw tab in a string") << QStringLiteral("[{\"remarks\":\"A\tB\"}]") << false << true;
        // The no-break space is tolerated only at the ends of the body, where trimming removes it;
        // between items it is an error.
        QTest::newRow("no-break space between items")
            << QString::fromUtf8("[{\"remarks\":\"A\"},\u00a0{\"remarks\":\"B\"}]") << false << true;
        QTest::newRow("bad escape") << QStringLiteral(R"([{"remarks":"A\x"}])") << false << true;
    }

    void sameAsWholeParse()
    {
        QFETCH(QString, body);
        QFETCH(bool, accepted);
        QFETCH(bool, dumpSpelling);
        const Reference reference = referenceParse(body);
        // Checks the row itself against the reference, so a wrong flag in the table is not
        // mistaken for a parser failure.
        QCOMPARE(!reference.error, accepted);
        QList<Location> list;
        try {
            list = parseSubscriptionLocations(body);
            QVERIFY2(accepted, "a body the whole parse refuses was accepted");
        } catch (const FormatError& e) {
            // The error text must match the whole parse word for word, including the position it
            // names, though the parser reads the items one at a time. For a body the reference
            // accepted, value_or gives an empty text, so an error that carries a message fails
            // here.
            QCOMPARE(e.message(), reference.error.value_or(QString()));
        }
        // Equal sizes are needed before the loop, which uses one index for both lists.
        QCOMPARE(list.size(), reference.items.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const auto& [name, item] = reference.items[i];
            const Location& location = list[i];
            QCOMPARE(location.name(), name);
            // Keys keep their order in ordered_json, so comparing the dumps also catches keys that
            // changed places.
            QCOMPARE(location.config().dump(), item.dump());
            // Kept without blanks; the body's own spelling of strings and numbers stays.
            QCOMPARE(json::parse(location.compactConfig()).dump(), item.dump());
            // Valid JSON cannot hold these raw characters inside a string, so finding one means a
            // blank between tokens was left in. The plain space is not searched for, since names
            // such as "Б 1" contain it.
            QVERIFY(location.compactConfig().find_first_of("\n\r\t") == std::string::npos);
            if (dumpSpelling)
                QCOMPARE(location.compactConfig(), item.dump());
            // Cut from the body, not written anew from a tree.
            if (!body.contains(u' ') && !body.contains(u'\n'))
                QVERIFY(body.toUtf8().contains(QByteArray::fromStdString(location.compactConfig())));
            // A location built straight from the reference tree must compare equal and give the
            // same derived answers, so the two ways of construction may not drift apart.
            const Location fromTree(name, item);
            QVERIFY(location == fromTree);
            QCOMPARE(location.hasBalancers(), fromTree.hasBalancers());
            QCOMPARE(location.protocols(), fromTree.protocols());
            QCOMPARE(location.isChainable(), fromTree.isChainable());
            QCOMPARE(location.canChain(), fromTree.canChain());
            QCOMPARE(location.serverEndpoint(), fromTree.serverEndpoint());
        }
        // The shape is judged apart from the locations above, because the two can differ for one
        // body: the row with blanks outside JSON's yields a location but makes the shape check
        // throw.
        const auto shape = referenceShape(body);
        if (const auto* error = std::get_if<QString>(&shape)) {
            try {
                isSubscriptionShape(body);
                QFAIL("a body the whole parse refuses was taken for a shape");
            } catch (const FormatError& e) {
                QCOMPARE(e.message(), *error);
            }
        } else {
            // For a well-formed body the check answers true or false; it throws only for text that
            // does not parse.
            QCOMPARE(isSubscriptionShape(body), std::get<bool>(shape));
        }
    }

    void refusals()
    {
        // Text that is no JSON at all raises SubscriptionError with advice for the user. A body
        // that starts as JSON and breaks off raises FormatError, checked at the end.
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
        // An empty list has no element that could fail, so it passes, while an empty object lacks
        // its outbounds and does not.
        QTest::newRow("empty list") << "[]" << true;
        QTest::newRow("empty object") << "{}" << false;
        QTest::newRow("one object") << R"({"outbounds":[]})" << true;
        // Each element must carry an outbounds list; the second one here does not.
        QTest::newRow("one bad element") << R"([{"outbounds":[]},{"remarks":"x"}])" << false;
        QTest::newRow("outbounds not a list") << R"([{"outbounds":{}}])" << false;
        // Valid JSON that is neither list nor object gives false and not an error.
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
        // The figure used is the sum of upload and download, here 10 + 20 = 30. An expire of 0
        // means that no expiry date is set.
        QTest::newRow("compact") << "upload=10;download=20;total=100;expire=0" << qint64(30) << qint64(100) << qint64(0);
        // Blanks around names, equals signs and values are ignored.
        QTest::newRow("blanks") << "upload = 10; download=20; total=100; expire=1767225600" << qint64(30) << qint64(100)
                                << qint64(1767225600);
        // Field names are matched with regard to case, so Upload is skipped and only the 5 of
        // download counts.
        QTest::newRow("capital name ignored") << "Upload=10; download=5" << qint64(5) << qint64(-1) << qint64(0);
        // A value that is not a number is treated as absent: upload adds nothing to the 3, and
        // total stays unset rather than becoming 0.
        QTest::newRow("not a number") << "upload=x;download=3;total=abc" << qint64(3) << qint64(-1) << qint64(0);
        // A part with two equals signs is dropped whole, so its 1 is not counted and 4 remains.
        QTest::newRow("three parts") << "upload=1=2;download=4" << qint64(4) << qint64(-1) << qint64(0);
        // The exact sum is one more than a signed 64-bit number can hold. It must stop at the
        // maximum, as wrapping would turn it into a negative figure.
        QTest::newRow("sum past the largest number saturates")
            << "upload=9223372036854775807; download=1" << qint64(9223372036854775807LL) << qint64(-1) << qint64(0);
        // The exact sum would be -9223372036854775809, one below the minimum, and stops there. The
        // expected value is written as a subtraction because the digits of the minimum do not fit
        // a signed literal before the minus is applied.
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
        // Compared before the date is read: a mismatch ends the test here, so the dereference
        // below runs only on a value that is set.
        QCOMPARE(u.expiresAt.has_value(), expire > 0);
        if (expire > 0)
            QCOMPARE(u.expiresAt->toSecsSinceEpoch(), expire);
    }

    void titleAndInterval()
    {
        // A missing title becomes an empty string, so the comparisons below would notice a title
        // that was dropped instead of kept.
        const auto title = [](const QString& t) {
            return SubscriptionUsage::fromHeaders({{QStringLiteral("profile-title"), t}}).title.value_or(QString());
        };
        QCOMPARE(title(QStringLiteral("base64:") + QString::fromLatin1(QStringLiteral("Мой vorn").toUtf8().toBase64())),
                 QStringLiteral("Мой vorn"));
        // Text after the prefix that is not valid Base64 leaves the title as it was sent, prefix
        // included.
        QCOMPARE(title(QStringLiteral("base64:***")), QStringLiteral("base64:***"));
        // The Base64 is valid here, but the bytes ff fe are not UTF-8, so the title again stays as
        // sent; //4= is the encoding of those two bytes.
        QCOMPARE(title(QStringLiteral("base64:") + QString::fromLatin1(QByteArray("\xff\xfe").toBase64())),
                 QStringLiteral("base64://4="));
        // A plain title keeps its outer blanks, whereas the interval below is read despite them.
        QCOMPARE(title(QStringLiteral(" plain ")), QStringLiteral(" plain "));
        const auto interval = [](const QString& v) {
            return SubscriptionUsage::fromHeaders({{QStringLiteral("profile-update-interval"), v}}).updateIntervalHours;
        };
        // Only a positive whole number counts as an interval. Zero, a negative number and text all
        // give no value, not a default.
        QCOMPARE(interval(QStringLiteral("0")), std::optional<qint64>());
        QCOMPARE(interval(QStringLiteral("-5")), std::optional<qint64>());
        QCOMPARE(interval(QStringLiteral("abc")), std::optional<qint64>());
        QCOMPARE(interval(QStringLiteral(" 12 ")), std::optional<qint64>(12));
        // Past what an int holds: the hours stay as sent, never wrapped to a negative number.
        QCOMPARE(interval(QStringLiteral("2147483648")), std::optional<qint64>(2147483648LL));
        QCOMPARE(interval(QStringLiteral("9223372036854775807")), std::optional<qint64>(9223372036854775807LL));
        // No headers at all is a normal case and yields a usage that reports itself as empty.
        const auto empty = SubscriptionUsage::fromHeaders({});
        QVERIFY(empty.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionParser)
#include "tst_subscriptionparser.moc"
