/*
 * Checks the translation of a core configuration document into the native form and the errors
 * raised when one is refused. Golden and refusal cases are read from files under the directory
 * given by VORN_TEST_DATA, which must be set before the run. A golden document is translated,
 * dumped and compared as text, while a refusal must raise CoreConfigError with an exact message.
 * Small inline tables cover the choice of HTTP version for xhttp, the reading of durations and the
 * splitting of lists.
 */
#include "config/coreconfigtranslator.h"
#include "config/translator.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace vorn;
using Json = nlohmann::ordered_json;

namespace {

// An unset variable reads as empty text, so the path becomes "/translator" and the fixtures are
// looked for at the root of the file system.
QString dataDir()
{
    return qEnvironmentVariable("VORN_TEST_DATA") + QStringLiteral("/translator");
}

// An unreadable file ends the whole test program through qFatal, since no row can be built without
// it. Malformed JSON throws from parse instead.
Json readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return Json::parse(file.readAll().toStdString());
}

// An option left out is false. value() throws when called on anything but an object, which is why
// callers pass an empty object for a case without options.
CoreTranslateOptions optionsFrom(const Json& value)
{
    CoreTranslateOptions options;
    options.ownsTun = value.value("ownsTun", false);
    options.macOs = value.value("macOs", false);
    options.serviceMode = value.value("serviceMode", false);
    return options;
}

// A refusal case names only what differs from the shared base document:
// "outbound" goes in front of the base outbounds, "rules" become the routing
// rules, any other key replaces that top-level key (null removes it).
Json refusalDocument(Json document, const Json& refusal)
{
    // The document is a copy taken by value, so changes made for one case do not reach the base
    // used by the next.
    for (const auto& item : refusal.items()) {
        const std::string& key = item.key();
        // These keys describe the case itself; copied into the document they would become unknown
        // top-level settings.
        if (key == "name" || key == "message" || key == "options")
            continue;
        if (key == "outbound")
            document["outbounds"].insert(document["outbounds"].begin(), item.value());
        else if (key == "rules")
            document["routing"]["rules"] = item.value();
        else if (item.value().is_null())
            document.erase(key);
        else
            document[key] = item.value();
    }
    return document;
}

} // namespace

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(CoreTranslateOptions)

class TestTranslator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void golden_data()
    {
        QTest::addColumn<QString>("file");
        const QDir dir(dataDir() + QStringLiteral("/golden"));
        const QStringList files = dir.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name);
        // Stops here when the directory is wrong or empty, instead of going on with a table that
        // has no rows.
        QVERIFY(!files.isEmpty());
        for (const QString& name : files)
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }

    // Each fixture pairs a document and options with the exact native text; the
    // expected list is kept indented in the file and compared in compact form,
    // so key order and number kinds count.
    void golden()
    {
        QFETCH(QString, file);
        const Json fixture = readJson(file);
        std::string actual;
        try {
            actual = dumpCoreConfig(
                translateCoreConfig(fixture.at("document"), optionsFrom(fixture.value("options", Json::object()))));
        } catch (const CoreConfigError& error) {
            // QFAIL leaves the function, so the comparison below runs only with a finished
            // translation. Other exceptions, such as the one at() throws for a missing fixture
            // key, pass this handler.
            QFAIL(error.what());
        }
        const std::string expected = fixture.at("native").dump();
        // Prints the result indented, the layout the fixture uses, so the two can be compared by
        // eye.
        if (actual != expected)
            qWarning().noquote() << "actual:" << QString::fromStdString(Json::parse(actual).dump(2));
        QCOMPARE(QString::fromStdString(actual), QString::fromStdString(expected));
    }

    void refusals_data()
    {
        QTest::addColumn<Json>("document");
        QTest::addColumn<CoreTranslateOptions>("options");
        QTest::addColumn<QString>("message");
        const Json table = readJson(dataDir() + QStringLiteral("/refusals.json"));
        for (const Json& refusal : table.at("cases")) {
            QTest::newRow(refusal.at("name").get<std::string>().c_str())
                << refusalDocument(table.at("base"), refusal) << optionsFrom(refusal.value("options", Json::object()))
                << QString::fromStdString(refusal.at("message").get<std::string>());
        }
    }

    void refusals()
    {
        QFETCH(Json, document);
        QFETCH(CoreTranslateOptions, options);
        QFETCH(QString, message);
        try {
            const Json result = translateCoreConfig(document, options);
            // Reached only if nothing was thrown; the translated text in the message shows what
            // was wrongly accepted.
            QFAIL(qPrintable(QStringLiteral("translated: ") + QString::fromStdString(result.dump())));
        } catch (const CoreConfigError& error) {
            // message() is the bare text, while what() carries the "vorn-core: " prefix. The table
            // lists the bare form, so both are checked from one column.
            QCOMPARE(error.message(), message);
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("vorn-core: ") + message);
        }
    }

    void outputIsCompactText()
    {
        const Json document = Json::parse(R"({"inbounds":[{"protocol":"socks","port":2080}],
            "outbounds":[{"tag":"direct","protocol":"freedom"}]})");
        QCOMPARE(dumpCoreConfig(translateCoreConfig(document)),
            std::string(R"([{"address":"127.0.0.1:2080","protocol":{"type":"socks"},"sniff":true,)"
                        R"("rules":[{"masks":{"any_destination":true},"action":"allow"}]}])"));
    }

    void xhttpVersion_data()
    {
        QTest::addColumn<Json>("alpn");
        QTest::addColumn<QString>("version");
        // A null value means that the alpn key is left out of the document, not that it is set to
        // null.
        QTest::newRow("none") << Json() << "auto";
        QTest::newRow("http/1.1 alone") << Json::parse(R"(["http/1.1"])") << "h1";
        QTest::newRow("h2 first") << Json::parse(R"(["h2", "http/1.1"])") << "h2";
        // Order decides: with h2 first the version is fixed to h2, but with http/1.1 first and h2
        // also offered the choice stays open as auto.
        QTest::newRow("http/1.1 first") << Json::parse(R"(["http/1.1", "h2"])") << "auto";
        QTest::newRow("text list") << Json("h2, http/1.1") << "h2";
    }

    void xhttpVersion()
    {
        QFETCH(Json, alpn);
        QFETCH(QString, version);
        Json document = Json::parse(R"({"inbounds":[{"protocol":"socks","port":2080}],
            "outbounds":[{"tag":"x","protocol":"vless","settings":{"address":"x.example","port":443,"id":"u"},
            "streamSettings":{"network":"xhttp","security":"tls","tlsSettings":{}}}]})");
        if (!alpn.is_null())
            document["outbounds"][0]["streamSettings"]["tlsSettings"]["alpn"] = alpn;
        const Json native = translateCoreConfig(document);
        // at() throws when a level is missing, so a change in the nesting of the native form stops
        // the test instead of yielding a null.
        const Json& xhttp = native.at(0).at("client_chain").at("protocol").at("protocol");
        QCOMPARE(xhttp.at("type").get<std::string>(), std::string("xhttp"));
        QCOMPARE(QString::fromStdString(xhttp.at("http_version").get<std::string>()), version);
    }

    void durations_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<long long>("seconds");
        QTest::newRow("half a second in ms") << Json("500ms") << 1LL;
        // The fraction is applied before rounding: 1.5 times 60 gives 90.
        QTest::newRow("one and a half minutes") << Json("1.5m") << 90LL;
        QTest::newRow("two hours") << Json("2h") << 7200LL;
        QTest::newRow("plain seconds") << Json(" 30s ") << 30LL;
        QTest::newRow("half rounds away from zero") << Json("1.5") << 2LL;
        QTest::newRow("number") << Json(20) << 20LL;
        // One second is the lowest result, so a zero duration is raised to 1.
        QTest::newRow("zero") << Json("0s") << 1LL;
        // 7 is the fallback that durations() passes in. It comes back for an unknown unit, an
        // upper-case unit, a negative value and a missing one.
        QTest::newRow("unknown unit") << Json("3d") << 7LL;
        QTest::newRow("upper-case unit") << Json("3S") << 7LL;
        QTest::newRow("negative") << Json("-5s") << 7LL;
        QTest::newRow("missing") << Json() << 7LL;
    }

    void durations()
    {
        QFETCH(Json, value);
        QFETCH(long long, seconds);
        // The parser takes a pointer, and a null pointer stands for an absent key.
        QCOMPARE(native::parseDurationSeconds(value.is_null() ? nullptr : &value, 7), seconds);
    }

    void stringLists_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QStringList>("items");
        // Numbers inside a list are turned into text, so 5 becomes "5" instead of being skipped.
        QTest::newRow("list") << Json::parse(R"(["a", 5, "b"])") << QStringList { "a", "5", "b" };
        QTest::newRow("text pieces trimmed") << Json(" a , b ") << QStringList { "a", "b" };
        // Splitting at the commas gives "a.com" and two empty pieces, of which only the first is
        // kept.
        QTest::newRow("empty pieces dropped") << Json("a.com,,") << QStringList { "a.com" };
        QTest::newRow("empty items dropped") << Json::parse(R"(["", "x"])") << QStringList { "x" };
        QTest::newRow("empty text") << Json("") << QStringList {};
        // A value that is neither list nor text gives an empty result, not an error.
        QTest::newRow("object") << Json::object() << QStringList {};
    }

    void stringLists()
    {
        QFETCH(Json, value);
        QFETCH(QStringList, items);
        QStringList actual;
        for (const std::string& item : native::stringList(&value))
            actual << QString::fromStdString(item);
        QCOMPARE(actual, items);
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
