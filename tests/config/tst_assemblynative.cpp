/*
 * Takes the configurations made by the builders, and the routing model's expected documents,
 * through translation and checks the native form. That form is a list in which inbound entries and
 * client groups stand side by side, so the slots first sort the entries by whether they have a
 * client_group key. The builders return text, which is parsed again here. The last slot covers the
 * refusal: a location without outbounds must end in a CoreConfigError from each builder.
 */
#include "config/assembly.h"
#include "config/coreconfigerror.h"
#include "config/translator.h"
#include "peers/configfixtures.h"

#include <QTest>

using namespace vorn;
using json = nlohmann::ordered_json;

namespace {

const json kUserProxyDocument = json::parse(R"({
  "remarks": "Мой прокси",
  "routing": {"rules": [{"type": "field", "ip": ["10.0.0.0/8"], "outboundTag": "direct"}]},
  "outbounds": [
    {"tag": "proxy", "protocol": "socks", "settings": {"address": "127.0.0.1", "port": 1080}},
    {"tag": "direct", "protocol": "freedom"},
    {"tag": "block", "protocol": "blackhole"}
  ]
})");

} // namespace

// Needed for the json column of the data-driven slot, whose values travel through Qt's metatype
// system.
Q_DECLARE_METATYPE(json)

// The builders' documents as the native configuration the core reads.
class TestAssemblyNative : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The routing model's documents as the core reads them: the rules of the
    // local inbound in their order, and the client groups they define.
    void routingDocumentsTranslate_data()
    {
        QTest::addColumn<json>("testCase");
        const json fixture = test::jsonFixture(QStringLiteral("routing/applyto.json"));
        for (const json& testCase : fixture["cases"]) {
            // Cases without a native expectation have nothing to compare here, so they get no row.
            if (testCase.contains("native") || testCase.contains("groups"))
                QTest::newRow(testCase["name"].get<std::string>().c_str()) << testCase;
        }
    }

    void routingDocumentsTranslate()
    {
        QFETCH(json, testCase);
        const json native = translateCoreConfig(testCase["expected"]);
        // Groups are collected in the order of the native list, and that order is part of the
        // comparison.
        json groups = json::array();
        json rules;
        for (const json& entry : native) {
            if (entry.contains("client_group"))
                groups.push_back(entry["client_group"]);
            else if (entry.value("address", "") == "127.0.0.1:2080")
                rules = entry["rules"];
        }
        // A case may state the rules, the groups or both, and each is checked only where it is
        // stated.
        if (testCase.contains("native"))
            QCOMPARE(rules.dump(), testCase["native"].dump());
        if (testCase.contains("groups"))
            QCOMPARE(groups.dump(), testCase["groups"].dump());
    }

    // Each builder's output is a native configuration the core reads.
    void buildersTranslate()
    {
        const Location location(QStringLiteral("Мой прокси"), kUserProxyDocument);
        const LocalEndpoint endpoint(34567, QStringLiteral("u"), QStringLiteral("p"));
        // Leaves out the client groups so that sizes and indexes below count inbounds alone.
        const auto inboundEntries = [](const QString& text) {
            json entries = json::array();
            for (const json& entry : json::parse(text.toStdString())) {
                if (!entry.contains("client_group"))
                    entries.push_back(entry);
            }
            return entries;
        };

        // Without TUN the entries are SOCKS, HTTP and the check inbound, in that order. The last
        // one takes its port, user and password from the endpoint.
        const json proxy = inboundEntries(buildDesktopConfig(location, RoutingConfig(), endpoint, {}, false));
        QCOMPARE(proxy.size(), std::size_t(3));
        QCOMPARE(proxy[0]["address"].dump(), json("127.0.0.1:2080").dump());
        QCOMPARE(proxy[1]["address"].dump(), json("127.0.0.1:2081").dump());
        QCOMPARE(proxy[2]["address"].dump(), json("127.0.0.1:34567").dump());
        QCOMPARE(proxy[2]["protocol"].dump(), std::string(R"({"type":"http","username":"u","password":"p"})"));

        // TUN adds a fourth entry in front, with a device name and the desktop's MTU of 9000.
        const json tun = inboundEntries(buildDesktopConfig(location, RoutingConfig(), endpoint, {}, true));
        QCOMPARE(tun.size(), std::size_t(4));
        QCOMPARE(tun[0]["device_name"].dump(), json("utun").dump());
        QCOMPARE(tun[0]["mtu"].dump(), json(9000).dump());

        const json service = inboundEntries(buildServiceConfig(location, RoutingConfig(), endpoint, 1280));
        QCOMPARE(service.size(), std::size_t(2));
        // The service gets its TUN as a descriptor, not by name, and the field holds a placeholder
        // text instead of a number. The MTU passed to the builder comes through unchanged.
        QCOMPARE(service[0]["device_fd"].dump(), json("__VORN_TUN_FD__").dump());
        QCOMPARE(service[0]["mtu"].dump(), json(1280).dump());

        const json probe = inboundEntries(buildProbeConfig(location, endpoint));
        QCOMPARE(probe.size(), std::size_t(1));
        QCOMPARE(probe[0]["address"].dump(), json("127.0.0.1:34567").dump());
        // A probe must not open a TUN device; its single entry is the endpoint's local inbound.
        QVERIFY(!probe[0].contains("device_name"));
    }

    void builderErrorsAreConfigErrors()
    {
        const Location empty(QStringLiteral("Пусто"), json::parse(R"({"remarks": "Пусто"})"));
        const LocalEndpoint endpoint(34567, QStringLiteral("u"), QStringLiteral("p"));
        // Sends everything that no entry names direct. This could hide the lack of servers, so the
        // error has to come with this model as well as with the default one.
        const RoutingConfig direct = RoutingConfig().withRest(kTargetDirect);
        // A routing model must not turn a location without servers into a direct one.
        for (const RoutingConfig& routing : { RoutingConfig(), direct }) {
            // Written out as a try block because the texts matter here: message() gives the bare
            // reason and what() puts vorn-core: in front of it. QFAIL leaves the slot by
            // returning, so the catch does not swallow it.
            try {
                buildDesktopConfig(empty, routing, endpoint, {}, false);
                QFAIL("a location without outbounds was accepted");
            } catch (const CoreConfigError& error) {
                QCOMPARE(error.message(), QStringLiteral("no outbounds"));
                QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("vorn-core: no outbounds"));
            }
        }
        // For the other two builders the type of the exception is enough.
        QVERIFY_THROWS_EXCEPTION(CoreConfigError, buildProbeConfig(empty, endpoint));
        QVERIFY_THROWS_EXCEPTION(CoreConfigError, buildServiceConfig(empty, RoutingConfig()));
    }
};

QTEST_GUILESS_MAIN(TestAssemblyNative)
#include "tst_assemblynative.moc"
