/*
 * Checks how a routing model rewrites a core configuration document. The main cases come from a
 * JSON fixture whose documents are shared by name: each row is expanded to full documents, run
 * through RoutingConfig::applyTo with an optional lookup for other locations, and compared as
 * compact text. Further tests cover the normalising of domain entries, the rules built from a
 * mixed list, and documents or lookups of unexpected shape. The ordered JSON type keeps keys as
 * inserted, so their order counts in those text comparisons.
 */
#include "config/routingconfig.h"
#include "config/routingrules.h"
#include "peers/configfixtures.h"

#include <QTest>

using namespace vorn;
using json = nlohmann::ordered_json;

// Lets a JSON value travel through the QTest columns. The macro has to stand at global scope and
// ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(json)

namespace {

json fixture()
{
    return test::jsonFixture(QStringLiteral("routing/applyto.json"));
}

// A string is a key into the shared documents, anything else is the document itself. The key must
// exist, since operator[] on a const object does not handle a missing one.
json resolve(const json& documents, const json& value)
{
    return value.is_string() ? documents[value.get<std::string>()] : value;
}

} // namespace

class TestRoutingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applyTo_data()
    {
        QTest::addColumn<json>("testCase");
        const json data = fixture();
        for (const json& testCase : data["cases"]) {
            json resolved = testCase;
            resolved["document"] = resolve(data["documents"], testCase["document"]);
            resolved["expected"] = resolve(data["documents"], testCase["expected"]);
            json lookup = json::object();
            for (const json& name : testCase.value("lookup", json::array()))
                lookup[name.get<std::string>()] = data["documents"][name.get<std::string>()];
            resolved["lookup"] = lookup;
            // A missing list and an empty list both produce an empty lookup object, so the
            // difference is kept here: the first means no callback at all, the second a callback
            // that finds nothing.
            resolved["hasLookup"] = testCase.contains("lookup");
            QTest::newRow(testCase["name"].get<std::string>().c_str()) << resolved;
        }
    }

    void applyTo()
    {
        QFETCH(json, testCase);
        const RoutingConfig model = RoutingConfig::fromJson(QString::fromStdString(testCase["model"].dump()));
        const json document = testCase["document"];
        const json lookupDocuments = testCase["lookup"];
        // Stays empty unless the case names a lookup, which covers applyTo without access to other
        // locations.
        LocationLookup lookup;
        if (testCase["hasLookup"].get<bool>()) {
            // The lambda captures lookupDocuments by reference, which holds because both live
            // until the end of this test. An unlisted name answers with an empty optional.
            lookup = [&](const QString& name) -> std::optional<json> {
                const auto it = lookupDocuments.find(name.toStdString());
                return it == lookupDocuments.end() ? std::nullopt : std::optional(*it);
            };
        }
        const json result = model.applyTo(document, QStringLiteral("A"), lookup);
        QCOMPARE(result.dump(), testCase["expected"].dump());
        QCOMPARE(document.dump(), testCase["document"].dump());
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        // Wildcard, leading dot, scheme, port and page are all cut, so different spellings of a
        // site end in one domain: form.
        QTest::newRow("bare") << "example.org"
                              << "domain:example.org";
        QTest::newRow("wildcard") << "*.example.org"
                                  << "domain:example.org";
        QTest::newRow("leading dot") << ".example.org"
                                     << "domain:example.org";
        QTest::newRow("link") << "https://example.org/some/page"
                              << "domain:example.org";
        QTest::newRow("link with port") << "http://sub.example.org:8080"
                                        << "domain:sub.example.org";
        QTest::newRow("page without scheme") << "example.org/news"
                                             << "domain:example.org";
        // An entry that already has a known prefix is left exactly as it is, including its www
        // part.
        QTest::newRow("prefixed kept") << "full:www.example.org"
                                       << "full:www.example.org";
        QTest::newRow("geosite kept") << "geosite:category-ru"
                                      << "geosite:category-ru";
        QTest::newRow("regexp kept") << "regexp:^a.*b$"
                                     << "regexp:^a.*b$";
    }

    void normalize()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QCOMPARE(normalizeDomainEntry(entry), expected);
    }

    void rulesForMixedEntries()
    {
        const json route = { { "outboundTag", "direct" } };
        QCOMPARE(
            rulesForEntries({ "geoip:ir", "*.a.com", "1.2.3.4", "https://a.com/x", "not valid!", "fe80::/10" }, route)
                .dump(),
            std::string(R"([{"type":"field","domain":["domain:a.com","domain:a.com"],"outboundTag":"direct"},)"
                        R"({"type":"field","ip":["geoip:ir","1.2.3.4","fe80::/10"],"outboundTag":"direct"}])"));
        // When no entry is usable the result is an empty list, not a rule that has lost its
        // condition.
        QCOMPARE(rulesForEntries({ "regexp:(?=x)", "bad@host" }, route).dump(), std::string("[]"));
        // An entry that would become an empty suffix, which the core refuses, is left out.
        QCOMPARE(rulesForEntries({ ".", "*.", "https://./x" }, route).dump(), std::string("[]"));
    }

    // Documents of odd shapes are cleaned or left for the translator to
    // refuse, never a crash.
    void oddDocuments_data()
    {
        QTest::addColumn<json>("document");
        QTest::addColumn<std::string>("expected");
        // Without a list of outbounds the document comes back untouched, and no routing section is
        // added.
        QTest::newRow("no outbounds") << json::parse(R"({"remarks": "x"})") << std::string(R"({"remarks":"x"})");
        QTest::newRow("outbounds not a list")
            << json::parse(R"({"outbounds": {"tag": "p"}})") << std::string(R"({"outbounds":{"tag":"p"}})");
        // No freedom or blackhole outbound exists, so both are appended under the tags direct and
        // block. The number in routing gives way to an object holding the catch-all rule, while
        // the odd "x" stays in place.
        QTest::newRow("routing not an object, odd entries")
            << json::parse(R"({"outbounds": ["x", {"tag": "p", "protocol": "vless"}], "routing": 3})")
            << std::string(R"({"outbounds":["x",{"tag":"p","protocol":"vless"},{"tag":"direct","protocol":"freedom"},)"
                           R"({"tag":"block","protocol":"blackhole"}],"routing":{"rules":[)"
                           R"({"type":"field","network":"tcp,udp","outboundTag":"direct"}]}})");
        // The existing outbounds d and b are reused by protocol, whatever their tags, so nothing
        // is appended. The catch-all rule goes ahead of the old rules, and "junk" and the odd
        // balancers value are left alone.
        QTest::newRow("rules with odd entries")
            << json::parse(R"({"outbounds": [{"tag": "p", "protocol": "vless"}, {"tag": "d", "protocol": "freedom"},
                                             {"tag": "b", "protocol": "blackhole"}],
                             "routing": {"rules": ["junk", {"outboundTag": "p"}], "balancers": 5}})")
            << std::string(R"({"outbounds":[{"tag":"p","protocol":"vless"},{"tag":"d","protocol":"freedom"},)"
                           R"({"tag":"b","protocol":"blackhole"}],"routing":{"rules":[)"
                           R"({"type":"field","network":"tcp,udp","outboundTag":"d"},"junk",{"outboundTag":"p"}],)"
                           R"("balancers":5}})");
    }

    void oddDocuments()
    {
        QFETCH(json, document);
        QFETCH(std::string, expected);
        // Sending the rest direct is what calls for the catch-all tcp,udp rule in the expected
        // texts.
        const RoutingConfig model = RoutingConfig().withRest(kTargetDirect);
        QCOMPARE(model.applyTo(document, QStringLiteral("A")).dump(), expected);
    }

    void oddOtherLocation()
    {
        // Sending x.com to server B makes applyTo ask the lookup for another document, which is
        // where the odd shapes come in.
        const RoutingConfig model = RoutingConfig().moveEntries({ "x.com" }, serverTarget(QStringLiteral("B")));
        const json document = json::parse(R"({"outbounds": [{"tag": "p", "protocol": "vless"}]})");
        // The first two answers hold no usable outbound, so the rule falls back to p from the
        // document itself. In the third the number 1 is skipped and q is used, under a prefixed
        // tag that sets it apart from the document's own tags.
        const std::pair<const char*, const char*> cases[] = {
            { R"("text")", "p" },
            { R"({"outbounds": 1, "routing": []})", "p" },
            { R"({"outbounds": [1, {"tag": "q", "protocol": "trojan"}], "routing": {"rules": [2], "balancers": [3]}})",
                "vorn-route-1-q" },
        };
        for (const auto& [other, route] : cases) {
            const json result = model.applyTo(document, QStringLiteral("A"),
                [&](const QString&) -> std::optional<json> { return json::parse(other); });
            // The rule for x.com is expected at the very front of the list.
            QCOMPARE(result["routing"]["rules"][0]["outboundTag"].get<std::string>(), std::string(route));
        }
    }
};

QTEST_GUILESS_MAIN(TestRoutingRules)
#include "tst_routingrules.moc"
