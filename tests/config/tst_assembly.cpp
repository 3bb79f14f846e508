/*
 * Checks how a location's document becomes the documents for desktop, service and probe use, and
 * the steps on that way: merging, thinning out rules, finding the main outbound and chaining two
 * locations. Many cases come from JSON fixtures, one row per case, and reach the slots through
 * QFETCH. Results are mostly compared as dumped text of ordered JSON, so the order of keys counts
 * as well as the values. Several slots also dump the source location afterwards, because the
 * builders must leave it as it was.
 */
#include "config/assembly.h"
#include "config/chain.h"
#include "peers/configfixtures.h"

#include <QTest>

using namespace vorn;
using json = nlohmann::ordered_json;

namespace {

json fixture(const QString& name)
{
    return test::jsonFixture(QStringLiteral("assembly/") + name);
}

// The column has to exist before the first row is added. Each case needs a name, which becomes the
// row's name, and the whole case travels as one value that the slot takes apart.
void addFixtureRows(const QString& file)
{
    QTest::addColumn<json>("testCase");
    for (const json& testCase : fixture(file))
        QTest::newRow(testCase["name"].get<std::string>().c_str()) << testCase;
}

// Fixtures write JSON null where no result is expected, and that dumps as the same word, so an
// empty optional and an expected null compare equal. An optional that holds JSON null would give
// the same text.
std::string dumpOrNull(const std::optional<json>& value)
{
    return value ? value->dump() : std::string("null");
}

// Each rule plays a part. The first is bound to the document's own inbound, which the builders
// replace; the second has an address condition; the third names only a network. Desktop documents
// keep the last two and probe documents just the third.
const json kUserProxyDocument = json::parse(R"({
  "remarks": "Мой прокси",
  "inbounds": [{"tag": "socks", "protocol": "socks"}],
  "routing": {"rules": [
    {"inboundTag": ["socks"], "outboundTag": "proxy"},
    {"type": "field", "ip": ["10.0.0.0/8"], "outboundTag": "direct"},
    {"type": "field", "network": "tcp,udp", "outboundTag": "proxy"}
  ]},
  "outbounds": [
    {"tag": "proxy", "protocol": "socks", "settings": {"address": "127.0.0.1", "port": 1080}},
    {"tag": "direct", "protocol": "freedom"},
    {"tag": "block", "protocol": "blackhole"}
  ]
})");

// Lists the tags in document order, so comparing the list also checks the order of the inbounds.
// The document must have inbounds with a tag in each, since operator[] on a const json may not be
// used with a missing key.
QStringList inboundTags(const json& document)
{
    QStringList tags;
    for (const json& inbound : document["inbounds"])
        tags.append(QString::fromStdString(inbound["tag"].get<std::string>()));
    return tags;
}

} // namespace

// Makes json known to Qt's metatype system, through which addColumn<json> and QFETCH pass the
// values.
Q_DECLARE_METATYPE(json)

class TestAssembly : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void merge_data() { addFixtureRows(QStringLiteral("merge.json")); }

    void merge()
    {
        QFETCH(json, testCase);
        const Location location(QStringLiteral("X"), testCase["config"]);
        const json inbounds = json::array({ socksInbound(), httpInbound() });
        json expected = testCase["expected"];
        // An existing key keeps its place in ordered JSON and a new one goes to the end, so the
        // comparison also covers where the merge leaves the inbounds.
        expected["inbounds"] = inbounds;
        QCOMPARE(mergeLocationConfig(location, inbounds).dump(), expected.dump());
        // The merge works on its own tree; the location still gives the document it was made from.
        QCOMPARE(location.config().dump(), testCase["config"].dump());
    }

    void keepUnconditional_data()
    {
        QTest::addColumn<json>("document");
        QTest::addColumn<json>("expected");
        // Of eleven entries two survive. An inbound tag, a network or a balancer does not count as
        // a condition, while an empty attrs object does, and the entry that is not an object goes
        // too. The rest of routing, here domainStrategy, stays.
        QTest::newRow("conditions dropped, routes and networks kept")
            << json::parse(R"({"routing": {"domainStrategy": "AsIs", "rules": [
                 {"domain": ["a"], "outboundTag": "d"}, {"ip": ["1.1.1.1"], "outboundTag": "d"},
                 {"port": "53", "outboundTag": "d"}, {"protocol": ["bittorrent"], "outboundTag": "b"},
                 {"source": ["10.0.0.1"], "outboundTag": "d"}, {"sourcePort": "1", "outboundTag": "d"},
                 {"user": ["u"], "outboundTag": "d"}, {"attrs": {}, "outboundTag": "d"}, "junk",
                 {"inboundTag": ["probe-in"], "network": "tcp", "outboundTag": "p"},
                 {"balancerTag": "auto"}]}, "outbounds": []})")
            << json::parse(R"({"routing": {"domainStrategy": "AsIs", "rules": [
                 {"inboundTag": ["probe-in"], "network": "tcp", "outboundTag": "p"},
                 {"balancerTag": "auto"}]}, "outbounds": []})");
        // Nothing to thin out: no routing key is added, and in the next row a routing value of the
        // wrong type comes back unchanged.
        QTest::newRow("no routing") << json::parse(R"({"outbounds": []})") << json::parse(R"({"outbounds": []})");
        QTest::newRow("routing not an object")
            << json::parse(R"({"routing": [1]})") << json::parse(R"({"routing": [1]})");
    }

    void keepUnconditional()
    {
        QFETCH(json, document);
        QFETCH(json, expected);
        QCOMPARE(keepUnconditionalRules(document).dump(), expected.dump());
    }

    void mainRoute_data() { addFixtureRows(QStringLiteral("mainroute.json")); }

    void mainRoute()
    {
        QFETCH(json, testCase);
        // The namespace is needed because the slot of the same name hides the free function inside
        // the class.
        const std::optional<json> route = vorn::mainRoute(testCase["rules"], testCase["outbounds"]);
        QCOMPARE(dumpOrNull(route), testCase["route"].dump());
        // The same rules and outbounds go in once more as a whole document, so mainOutbound is
        // tested against the input that mainRoute just had.
        const Location location(QStringLiteral("X"),
            json { { "outbounds", testCase["outbounds"] }, { "routing", { { "rules", testCase["rules"] } } } });
        QCOMPARE(dumpOrNull(mainOutbound(location)), testCase["outbound"].dump());
    }

    void mainOutboundOfOddDocuments()
    {
        QVERIFY(!mainOutbound(Location()).has_value());
        // Entries and sections of the wrong type are passed over: the string is no outbound, the
        // routing text gives no rules, and the remaining object is the answer.
        const Location odd(QStringLiteral("X"), json::parse(R"({"outbounds": ["x", {"tag": "p", "protocol": "vless"}],
                                                            "routing": "none"})"));
        QCOMPARE(dumpOrNull(mainOutbound(odd)), std::string(R"({"tag":"p","protocol":"vless"})"));
    }

    // The document is kept as compact text: each config() is a new tree of
    // it, copies share the text, and equality is that of the documents.
    void locationDocuments()
    {
        const Location location(QStringLiteral("Мой прокси"), kUserProxyDocument, std::nullopt,
            QStringLiteral("socks5://127.0.0.1:1080"));
        QCOMPARE(location.compactConfig(), kUserProxyDocument.dump());
        // config() hands out a separate tree, so clearing the outbounds in this one must not show
        // in the location.
        json changed = location.config();
        QVERIFY(changed == kUserProxyDocument);
        changed["outbounds"].clear();
        QCOMPARE(location.config().dump(), kUserProxyDocument.dump());
        QVERIFY(Location().config() == json::object());

        Location copy = location;
        // sameDocument asks whether the text is shared, while equality compares contents. A new
        // alias breaks only equality; a location rebuilt from equal parts is equal but shares
        // nothing.
        QVERIFY(copy.sameDocument(location) && copy == location);
        copy.setAlias(QStringLiteral("Дом"));
        QVERIFY(copy.sameDocument(location) && copy != location);
        const Location rebuilt(location.name(), kUserProxyDocument, std::nullopt, location.proxyLink());
        QVERIFY(!rebuilt.sameDocument(location) && rebuilt == location);
        // The changed tree has no outbounds left, and a location without them cannot be part of a
        // chain.
        QVERIFY(location.withConfig(changed) != location && !location.withConfig(changed).isChainable());
        QVERIFY(location.isChainable());

        // Another spelling of the same document is still the same document.
        const std::string spelt = R"({"remarks":"\u00c9","n":1E2,"a":[1.0]})";
        // Dumping this tree would write the letter itself and 100.0 for 1E2. Getting the original
        // spelling back therefore shows that the text is kept as given, and the comparisons below
        // show that equality looks past the spelling.
        const json tree = json::parse(spelt);
        const Location fromText = Location::fromCompact(QStringLiteral("É"), spelt, tree);
        QCOMPARE(fromText.compactConfig(), spelt);
        QVERIFY(fromText.config() == tree);
        QVERIFY(fromText == Location(QStringLiteral("É"), tree));
        QVERIFY(fromText != Location(QStringLiteral("É"), json::parse(R"({"remarks":"É","n":100.5,"a":[1.0]})")));
        // Key order is part of the document, as in the tree before.
        const json reordered = json::parse(R"({"n":1E2,"remarks":"\u00c9","a":[1.0]})");
        // Compares two verdicts instead of expecting a fixed one: locations must agree with
        // whatever the JSON library says about reordered keys.
        QCOMPARE(fromText == Location(QStringLiteral("É"), reordered), tree == reordered);
    }

    void chain_data() { addFixtureRows(QStringLiteral("chain.json")); }

    void chain()
    {
        QFETCH(json, testCase);
        const auto location = [](const json& value) {
            return Location(QString::fromStdString(value["name"].get<std::string>()), value["config"]);
        };
        const Location entry = location(testCase["entry"]);
        const Location exit = location(testCase["exit"]);
        const std::optional<Location> chain = buildChainLocation(entry, exit);
        // A pair that cannot be chained has null as its expected value. The two inputs are checked
        // as well, since building a chain must not alter them.
        QCOMPARE(dumpOrNull(chain ? std::optional(chain->config()) : std::nullopt), testCase["expected"].dump());
        QCOMPARE(entry.config().dump(), testCase["entry"]["config"].dump());
        QCOMPARE(exit.config().dump(), testCase["exit"]["config"].dump());
        // The refusal was already confirmed by the comparison above, and there is no chain to look
        // into.
        if (!chain)
            return;
        QCOMPARE(chain->name(), chainName(entry.name(), exit.name()));
        // The outer parentheses keep the comma between the names from splitting the macro's
        // arguments.
        QCOMPARE(chain->chain(), (ChainPair { entry.name(), exit.name() }));
        QVERIFY(!chain->proxyLink() && !chain->alias());
        // A chain is never the entry of another chain.
        QVERIFY(!buildChainLocation(*chain, exit));
    }

    void desktopInbounds_data()
    {
        QTest::addColumn<bool>("tun");
        QTest::addColumn<bool>("withEndpoint");
        QTest::addColumn<QStringList>("tags");
        // The tags stand in the order the document must have: TUN first when it is on, the check
        // inbound last when there is an endpoint.
        QTest::newRow("tun") << true << true << QStringList { "tun-in", "socks-in", "http-in", "check-in" };
        QTest::newRow("proxy") << false << true << QStringList { "socks-in", "http-in", "check-in" };
        QTest::newRow("proxy without endpoint") << false << false << QStringList { "socks-in", "http-in" };
    }

    void desktopInbounds()
    {
        QFETCH(bool, tun);
        QFETCH(bool, withEndpoint);
        QFETCH(QStringList, tags);
        const Location location(QStringLiteral("Мой прокси"), kUserProxyDocument);
        const LocalEndpoint endpoint(34567, QStringLiteral("u"), QStringLiteral("p"));
        const json document = desktopDocument(
            location, RoutingConfig(), withEndpoint ? std::optional(endpoint) : std::nullopt, {}, tun);
        QCOMPARE(inboundTags(document), tags);
        const json& inbounds = document["inbounds"];
        if (tun)
            QCOMPARE(inbounds[0].dump(), std::string(R"({"tag":"tun-in","protocol":"tun","settings":{"mtu":9000}})"));
        // The TUN inbound moves the others back by one, so SOCKS is at index 1 with it and at 0
        // without. The ports are the defaults, as none are passed.
        QCOMPARE(inbounds[tun ? 1 : 0].dump(),
            std::string(R"({"tag":"socks-in","protocol":"socks","listen":"127.0.0.1","port":2080,"settings":{}})"));
        QCOMPARE(inbounds[tun ? 2 : 1].dump(),
            std::string(R"({"tag":"http-in","protocol":"http","listen":"127.0.0.1","port":2081,"settings":{}})"));
        if (withEndpoint)
            QCOMPARE(inbounds[tags.size() - 1].dump(), endpoint.toHttpInbound(QStringLiteral("check-in")).dump());
        // The default model adds nothing; the rule bound to the document's own inbound is gone.
        QCOMPARE(document["routing"]["rules"].size(), std::size_t(2));
        QCOMPARE(document["outbounds"].dump(), kUserProxyDocument["outbounds"].dump());
        QCOMPARE(location.config().dump(), kUserProxyDocument.dump());
    }

    void serviceInbounds()
    {
        const Location location(QStringLiteral("Мой прокси"), kUserProxyDocument);
        const LocalEndpoint endpoint(34567, QStringLiteral("u"), QStringLiteral("p"));
        const LanProxySettings lan { QStringLiteral("lanuser"), QStringLiteral("lanpass"), 3080, 3081 };

        // Without an endpoint and LAN settings the service document has the TUN inbound alone,
        // with the MTU it was given.
        const json bare = serviceDocument(location, RoutingConfig(), std::nullopt, 1400, std::nullopt, {});
        QCOMPARE(inboundTags(bare), QStringList { "tun-in" });
        QCOMPARE(bare["inbounds"][0]["settings"]["mtu"].dump(), json(1400).dump());

        const json full = serviceDocument(location, RoutingConfig(), endpoint, 9000, lan, {});
        QCOMPARE(inboundTags(full), (QStringList { "tun-in", "check-in", "lan-socks", "lan-http" }));
        QCOMPARE(full["inbounds"][2].dump(),
            std::string(R"({"tag":"lan-socks","protocol":"socks","listen":"0.0.0.0","port":3080,)"
                        R"("settings":{"accounts":[{"user":"lanuser","pass":"lanpass"}]}})"));
        QCOMPARE(full["inbounds"][3]["protocol"].dump(), json("http").dump());
        QCOMPARE(full["inbounds"][3]["port"].dump(), json(3081).dump());
    }

    void probeDocumentKeepsOnlyUnconditionalRules()
    {
        const Location location(QStringLiteral("Мой прокси"), kUserProxyDocument);
        const LocalEndpoint endpoint(34567, QStringLiteral("u"), QStringLiteral("p"));
        const json document = probeDocument(location, endpoint);
        QCOMPARE(inboundTags(document), QStringList { "probe-in" });
        // The address rule falls to its condition, and the rule for the inbound tagged socks goes
        // along with that inbound.
        QCOMPARE(document["routing"]["rules"].dump(),
            std::string(R"([{"type":"field","network":"tcp,udp","outboundTag":"proxy"}])"));
    }
};

// Runs with a core application only, so no display is needed. The moc output is included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestAssembly)
#include "tst_assembly.moc"
