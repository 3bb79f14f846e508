/*
 * Checks how locations are named, labelled, sorted and stored. The first group of tests calls free
 * functions on Location values built in place; the second drives an AppController over a real
 * settings file in a temporary folder. open() builds that controller, either from an empty file
 * filled with the four subscription locations or from what the previous controller left, which
 * stands for a restart. The controller and the file outlive a single test, so each controller test
 * starts with open(true). Stops asked of the tunnel are collected in m_stops, and log lines in
 * m_log.
 */
#include "config/coreconfigerror.h"
#include "core/appcontroller.h"
#include "store/applog.h"
#include "base/locations.h"
#include "core/locationsort.h"
#include "store/settingsstore.h"
#include "peers/controllertasks.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using vorn::test::failureOf;
using json = nlohmann::ordered_json;

namespace {

// The port is the one part that varies, so tests use it to tell which configuration a location
// ended up with.
json socksDocument(int port)
{
    return json::parse(R"({"outbounds":[{"tag":"proxy","protocol":"socks","settings":{"address":"127.0.0.1","port":)"
        + std::to_string(port) + R"(}},{"tag":"direct","protocol":"freedom"}]})");
}

// The controller finds locations by name, so a test can pass socks("C") with port 1080 and still
// mean the subscription's C, whose port is 1003.
Location socks(const QString& name, int port = 1080)
{
    return Location(name, socksDocument(port));
}

// The tunnel's desktop side, recording the stops it is asked for.
class RecordingDriver final : public DesktopVpnDriver {
public:
    // Keeps a reference to the test's list, because the driver itself is moved into the
    // VpnConnection and the test has no other way to read what it recorded.
    explicit RecordingDriver(QStringList& stops)
        : m_stops(stops)
    {
    }
    // Finishes at once without reporting a status; a test that needs one applies it to the
    // connection itself.
    QCoro::Task<> start(QString, QString, QString, bool) override { co_return; }
    QCoro::Task<> stop(QString reason) override
    {
        m_stops << reason;
        co_return;
    }
    QCoro::Task<std::optional<TrafficTotals>> trafficTotals() override { co_return std::nullopt; }

private:
    QStringList& m_stops;
};

} // namespace

class TestLocations : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<AppController> m_controller;
    // Locations A to D with ports 1001 to 1004, filled once and then only read. Its order is the
    // expected order wherever no pin or sort changes it.
    QList<Location> m_subscription;
    QStringList m_stops;

    // The same path on each call, which is what lets open(false) find the settings of the
    // controller before it.
    QString storePath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

    // A controller over the store file as it is; fresh removes the file first.
    AppController& open(bool fresh)
    {
        // Changes that are still in memory must reach the file before the old controller goes, or
        // open(false) would not see them.
        if (m_controller)
            m_controller->settings().store()->flush();
        // The old controller goes before the file is removed or opened again, so two stores do not
        // work on one file. References returned by an earlier open() are invalid from here on.
        m_controller.reset();
        if (fresh)
            QFile::remove(storePath());
        auto store = std::make_unique<KeyValueStore>(storePath());
        // The settings keep a plain pointer to the store. It stays valid when the unique_ptr is
        // moved into the controller below, since the move hands over ownership and leaves the
        // object where it is.
        auto settings = std::make_unique<SettingsStore>(store.get(), &m_clock);
        auto* vpn = new VpnConnection(&m_host);
        vpn->setDesktopDriver(std::make_unique<RecordingDriver>(m_stops));
        m_controller
            = std::make_unique<AppController>(std::move(store), std::move(settings), vpn, ClientInfo {}, &m_clock);
        if (fresh) {
            // The cached subscription body the model rebuilds from.
            json body = json::array();
            for (const Location& l : m_subscription) {
                // A copy, because the name is added to it as "remarks" and the shared
                // m_subscription must stay as it was. The name has to be in the document: the body
                // is all that the locations are rebuilt from.
                json document = l.config();
                document["remarks"] = l.name().toStdString();
                body.push_back(document);
            }
            m_controller->settings().setSubscriptionBody(QString::fromStdString(body.dump()));
        }
        // Both starts take this path, so a fresh list also passes through the stored body. The
        // visible list is set before the chains are rebuilt, as chainsStore does after hiding an
        // end.
        m_controller->setLocations(m_controller->buildVisibleLocations(m_controller->storedSubscriptionLocations()));
        m_controller->rebuildChains();
        return *m_controller;
    }

    // Comparing names in sequence checks which locations are in a list and their order at once.
    static QStringList names(const QList<Location>& list)
    {
        QStringList out;
        for (const Location& l : list)
            out << l.name();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log = std::make_unique<AppLog>(&m_clock, QString());
        m_subscription = { socks(QStringLiteral("A"), 1001), socks(QStringLiteral("B"), 1002),
            socks(QStringLiteral("C"), 1003), socks(QStringLiteral("D"), 1004) };
    }
    // Runs before each test and each data row. It leaves the controller and the settings file
    // alone, so a test that needs a clean store has to call open(true).
    void init()
    {
        m_log->clear();
        m_stops.clear();
    }

    // A flag at the start is taken off the displayed name and runs of blanks shrink to one. The
    // flag code comes from a leading flag, whereas the country code also accepts one in the
    // middle.
    void displayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("country");
        QTest::newRow("flag, blanks, words")
            << QStringLiteral("🇩🇪  Франкфурт   Main") << QString() << QStringLiteral("Франкфурт Main") << "DE"
            << "DE";
        // Without the flag nothing would be left to show, so here it stays as the name.
        QTest::newRow("only a flag") << QStringLiteral(" 🇳🇱 ") << QString() << QStringLiteral("🇳🇱") << "NL"
                                     << "NL";
        QTest::newRow("flag in the middle")
            << QStringLiteral("Быстрый 🇫🇮 сервер") << QString() << QStringLiteral("Быстрый 🇫🇮 сервер") << ""
            << "FI";
        // The alias is trimmed and replaces the name on display, but flag and country still come
        // from the original name.
        QTest::newRow("alias wins") << QStringLiteral("🇩🇪 Берлин") << QStringLiteral("  Дом  ") << QStringLiteral("Дом")
                                    << "DE"
                                    << "DE";
        QTest::newRow("blank alias ignored")
            << QStringLiteral("Plain") << QStringLiteral("   ") << QStringLiteral("Plain") << ""
            << "";
    }
    void displayNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, alias);
        QFETCH(QString, display);
        QFETCH(QString, flag);
        QFETCH(QString, country);
        Location l = socks(name);
        // A null string means that no alias is set. The row with three blanks is not null, so it
        // does reach setAlias and tests that a blank alias is passed over.
        if (!alias.isNull())
            l.setAlias(alias);
        QCOMPARE(locationDisplayName(l), display);
        QCOMPARE(locationFlagCode(l).value_or(QString()), flag);
        QCOMPARE(locationCountryCode(l, {}).value_or(QString()), country);
    }

    // The name carries a German flag while the probe found NL: the probe's answer wins, and the
    // flag serves when there is none.
    void proxyCountryFromItsProbe()
    {
        const Location proxy(QStringLiteral("🇩🇪 Мой"), json::object(), std::nullopt, QStringLiteral("socks5://u:p@h:1"));
        // Keyed without the proxy's credentials.
        QCOMPARE(locationCountryCode(proxy, { { QStringLiteral("socks5://h:1"), QStringLiteral("NL") } }),
            std::optional<QString>(QStringLiteral("NL")));
        QCOMPARE(locationCountryCode(proxy, {}), std::optional<QString>(QStringLiteral("DE")));
    }

    void protocolLabels_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("label");
        // freedom is a service outbound and is skipped, so the label comes from the second entry,
        // in capitals.
        QTest::newRow("first protocol") << R"({"outbounds":[{"protocol":"freedom"},{"protocol":"vless"}]})"
                                        << ""
                                        << "VLESS";
        // A balancer in the routing part decides the label before any outbound's protocol is
        // looked at.
        QTest::newRow("balancers") << R"({"routing":{"balancers":[{"tag":"b"}]},"outbounds":[{"protocol":"vless"}]})"
                                   << ""
                                   << "Автовыбор";
        QTest::newRow("hysteria") << R"({"outbounds":[{"protocol":"hysteria2"}]})"
                                  << ""
                                  << "Hysteria";
        QTest::newRow("nothing") << R"({"outbounds":[{"protocol":"freedom"}]})"
                                 << ""
                                 << "";
        // With an empty document the label comes from the link's scheme, whatever its letter case.
        QTest::newRow("socks link") << "{}"
                                    << "SOCKS5://h:1"
                                    << "SOCKS5";
        QTest::newRow("https link") << "{}"
                                    << "https://h:1"
                                    << "HTTPS";
        QTest::newRow("http link") << "{}"
                                   << "http://h:1"
                                   << "HTTP";
    }
    void protocolLabels()
    {
        QFETCH(QString, document);
        QFETCH(QString, link);
        QFETCH(QString, label);
        const Location l(QStringLiteral("X"), json::parse(document.toStdString()), std::nullopt,
            link.isEmpty() ? std::nullopt : std::optional<QString>(link));
        QCOMPARE(locationProtocolLabel(l), label);
    }

    // The address may sit in vnext, in servers or directly in settings.
    void endpoints_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("vnext")
            << R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"a.example","port":8443}]}}]})"
            << "a.example" << 8443;
        // A missing port becomes 443.
        QTest::newRow("servers, no port")
            << R"({"outbounds":[{"protocol":"trojan","settings":{"servers":[{"address":"b.example"}]}}]})"
            << "b.example" << 443;
        // A fractional port is cut, not rounded: 1080.9 gives 1080.
        QTest::newRow("settings itself")
            << R"({"outbounds":[{"protocol":"socks","settings":{"address":"c.example","port":1080.9}}]})"
            << "c.example" << 1080;
        // The freedom entry is passed over although it has an address, and the first vless because
        // its server has none. The third outbound gives the answer.
        QTest::newRow("skips service and empty")
            << R"({"outbounds":[{"protocol":"freedom","settings":{"address":"x"}},{"protocol":"vless","settings":{"vnext":[{"port":1}]}},{"protocol":"vless","settings":{"vnext":[{"address":"d.example","port":2}]}}]})"
            << "d.example" << 2;
        QTest::newRow("none") << R"({"outbounds":[{"protocol":"blackhole"}]})"
                              << "" << 0;
    }
    void endpoints()
    {
        QFETCH(QString, document);
        QFETCH(QString, address);
        QFETCH(int, port);
        const auto endpoint = locationEndpoint(Location(QStringLiteral("X"), json::parse(document.toStdString())));
        // An empty address in the row means that no endpoint is expected; the port column is then
        // not looked at.
        if (address.isEmpty()) {
            QVERIFY(!endpoint);
            return;
        }
        QVERIFY(endpoint);
        QCOMPARE(endpoint->first, address);
        QCOMPARE(endpoint->second, port);
    }

    // Up to 24 characters stay as they are; a longer name keeps its first 21 and gets three dots,
    // which makes 24 again.
    void chainEndNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("end");
        const QString flag = QStringLiteral("🇷🇺");
        const QString twenty = QStringLiteral("12345678901234567890");
        QTest::newRow("24 kept") << "123456789012345678901234"
                                 << "123456789012345678901234";
        QTest::newRow("25 cut") << "1234567890123456789012345"
                                << "123456789012345678901...";
        // A flag is one character of four UTF-16 units; an emoji one of two.
        QTest::newRow("flag at the cut") << (twenty + flag + "abcd") << (twenty + flag + "...");
        // Twenty digits, a, b, the flag, c and d make 25 characters, so 21 are kept and the cut
        // falls after the a.
        QTest::newRow("flag past the cut") << (twenty + "ab" + flag + "cd") << (twenty + "a...");
        // These are 27 UTF-16 units but 24 characters, so nothing is cut. Counting units would
        // shorten the name.
        QTest::newRow("24 with a flag kept") << (twenty + flag + "abc") << (twenty + flag + "abc");
        QTest::newRow("emoji at the cut") << (twenty + "😀😀😀😀😀") << (twenty + "😀...");
    }
    void chainEndNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, end);
        QCOMPARE(chainEndName(socks(name)), end);
    }

    // Overrides are JSON texts keyed by location name. A list leaves the configuration untouched,
    // while an object replaces it whole: the outbounds end up empty, not merged.
    void overrideArrayIgnored()
    {
        const Location a = socks(QStringLiteral("A"));
        QVERIFY(applyConfigOverride(a, { { QStringLiteral("A"), QStringLiteral("[1,2]") } }).config() == a.config());
        QVERIFY(applyConfigOverride(a, { { QStringLiteral("A"), QStringLiteral("{\"outbounds\":[]}") } }).config()
            == json::parse(R"({"outbounds":[]})"));
    }

    void pinsHiddenAliasesSurviveARestart()
    {
        AppController& c = open(true);
        QCoro::waitFor(c.togglePinned(socks(QStringLiteral("C"))));
        QCoro::waitFor(c.togglePinned(socks(QStringLiteral("A"))));
        QCoro::waitFor(c.togglePinned(socks(QStringLiteral("Z")))); // not in the subscription: ignored
        QCoro::waitFor(c.setAlias(socks(QStringLiteral("B")), QStringLiteral("  Работа ")));
        c.settings().setHidden({ QStringLiteral("D"), QStringLiteral("A") }); // pinned and hidden: not shown
        // Created after the earlier changes, so the count covers the single toggle that follows.
        QSignalSpy changed(&c, &AppController::changed);
        QCoro::waitFor(c.togglePinned(socks(QStringLiteral("Z")))); // unpin again
        QCOMPARE(changed.count(), 1);

        // This destroys the controller behind c; from here on only again may be used.
        AppController& again = open(false);
        // C leads because it is pinned. A and D are hidden, and for A that outweighs its pin,
        // which is still stored as the check below shows.
        QCOMPARE(names(again.locations()), (QStringList { QStringLiteral("C"), QStringLiteral("B") }));
        QCOMPARE(again.locations().at(1).alias(), std::optional<QString>(QStringLiteral("Работа")));
        QVERIFY(again.isPinned(socks(QStringLiteral("A"))));
        // Blanks trim to nothing, and an empty alias removes the stored entry.
        QCoro::waitFor(again.setAlias(socks(QStringLiteral("B")), QStringLiteral("   ")));
        QVERIFY(!again.settings().aliases().contains(QStringLiteral("B")));
    }

    // Pins and aliases rebuild from the parsed body kept between changes; a
    // body written since, by a refresh or a restored backup, is read anew.
    void rebuildsFollowANewStoredBody()
    {
        AppController& c = open(true);
        QCoro::waitFor(c.togglePinned(socks(QStringLiteral("C"))));
        QCOMPARE(names(c.locations()).first(), QStringLiteral("C"));
        json body = json::array();
        for (const QString& name : { QStringLiteral("C"), QStringLiteral("E") }) {
            // Port 3000 tells this C from the one in the first body, which had 1003.
            json document = socksDocument(3000);
            document["remarks"] = name.toStdString();
            body.push_back(document);
        }
        // Written straight to the key-value store, past setSubscriptionBody, so the next rebuild
        // has to notice the new body by itself.
        c.settings().keyValues().setString(QStringLiteral("vorn2_subscription_body"), QString::fromStdString(body.dump()));
        QCoro::waitFor(c.setAlias(socks(QStringLiteral("E")), QStringLiteral("Новая")));
        QCOMPARE(names(c.locations()), (QStringList { QStringLiteral("C"), QStringLiteral("E") }));
        // Just the outbounds are compared, because the stored document also has "remarks".
        QVERIFY(c.findLocation(QStringLiteral("C"))->config()["outbounds"] == socksDocument(3000)["outbounds"]);
        c.settings().keyValues().remove(QStringLiteral("vorn2_subscription_body"));
        QCoro::waitFor(c.togglePinned(socks(QStringLiteral("C")))); // no body: the list as shown stays
        QCOMPARE(names(c.locations()), (QStringList { QStringLiteral("C"), QStringLiteral("E") }));
    }

    void selectionFallback()
    {
        AppController& c = open(true);
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("A"));
        c.settings().setSelectedLocation(QStringLiteral("C"));
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("C"));
        // A stored name that matches nothing falls back to the first location, but the setting is
        // not overwritten, so the choice can apply again if that location returns.
        c.settings().setSelectedLocation(QStringLiteral("gone"));
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("A"));
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("gone")));

        const Location proxy(QStringLiteral("P"), socksDocument(2000), std::nullopt, QStringLiteral("socks5://h:1"));
        // With no subscription locations the first proxy is taken. Chains are not part of this
        // fallback.
        c.setLocations({});
        c.setProxyLocations({ proxy });
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("P"));
        c.setProxyLocations({});
        c.setChainLocations({ socks(QStringLiteral("chain")) });
        QVERIFY(!c.selectedLocation()); // chains only when chosen
        c.settings().setSelectedLocation(QStringLiteral("chain"));
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("chain"));
    }

    void configOverride()
    {
        AppController& c = open(true);
        c.pingsRef().insert(QStringLiteral("B"), 80);
        // A configuration without outbounds is refused before anything changes: no override is
        // stored and the ping of 80 stays. failureOf turns the exception into its message, so an
        // empty optional would mean success.
        const auto refused = QCoro::waitFor(
            failureOf(c.saveConfigOverride(socks(QStringLiteral("B")), json::parse(R"({"outbounds":[]})"))));
        QVERIFY(refused && refused->startsWith(QStringLiteral("vorn-core: ")));
        QVERIFY(c.settings().configOverrides().isEmpty());
        QCOMPARE(c.pings().value(QStringLiteral("B")), std::optional<int>(80));

        QSignalSpy changed(&c, &AppController::changed);
        QCoro::waitFor(c.saveConfigOverride(socks(QStringLiteral("B")), socksDocument(4242)));
        QCOMPARE(changed.count(), 1);
        // The old ping was measured with the previous configuration, so a saved override drops it.
        QVERIFY(!c.pings().contains(QStringLiteral("B")));
        QVERIFY(c.findLocation(QStringLiteral("B"))->config() == socksDocument(4242));
        QVERIFY(m_log->lines().last().endsWith(QStringLiteral("I/Config: edited B")));

        // No document means reset. B returns to port 1002 from the subscription, not to the 1080
        // of the location passed in.
        QCoro::waitFor(c.saveConfigOverride(socks(QStringLiteral("B")), std::nullopt));
        QVERIFY(c.findLocation(QStringLiteral("B"))->config()["outbounds"] == socksDocument(1002)["outbounds"]);
        QVERIFY(m_log->lines().last().endsWith(QStringLiteral("I/Config: reset B")));
    }

    void chainsStore()
    {
        AppController& c = open(true);
        const auto ab = QCoro::waitFor(c.saveChain(socks(QStringLiteral("A")), socks(QStringLiteral("B"))));
        QCoro::waitFor(c.saveChain(socks(QStringLiteral("C")), socks(QStringLiteral("D"))));
        QCoro::waitFor(c.saveChain(socks(QStringLiteral("A")), socks(QStringLiteral("B")))); // stored once
        QCOMPARE(c.settings().chains().size(), 2);
        QCOMPARE(c.chainLocations().size(), 2);
        QCOMPARE(c.chainLocations().first().name(), ab.name());

        // Changing C→D to the pair A→B drops the other A→B and keeps its own place.
        c.settings().setSelectedLocation(c.chainLocations().at(1).name());
        c.pingsRef().insert(c.chainLocations().at(1).name(), 50);
        // A copy, not a reference, since changeChain rebuilds the list this element sits in and
        // cd's name is needed afterwards.
        const Location cd = c.chainLocations().at(1);
        const auto changed = QCoro::waitFor(c.changeChain(cd, socks(QStringLiteral("A")), socks(QStringLiteral("B"))));
        QCOMPARE(c.settings().chains(), (ChainNames { { QStringLiteral("A"), QStringLiteral("B") } }));
        QCOMPARE(changed.name(), ab.name());
        // A chain's name follows from its ends, so the change gives it a new one. The ping under
        // the old name goes, and the selection moves to the new name.
        QVERIFY(!c.pings().contains(cd.name()));
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(ab.name()));

        // Hidden ends stay stored but are not shown.
        c.settings().setHidden({ QStringLiteral("B") });
        c.setLocations(c.buildVisibleLocations(m_subscription));
        c.rebuildChains();
        QVERIFY(c.chainLocations().isEmpty());
        QCOMPARE(c.settings().chains().size(), 1);

        // ab is itself a chain and cannot be an end of another one.
        const auto notChain = QCoro::waitFor(failureOf(c.saveChain(socks(QStringLiteral("A")), ab)));
        QCOMPARE(notChain, std::optional<QString>(QStringLiteral("эти локации не встают в цепочку")));
    }

    void removingTheSelectedChainStopsFirst()
    {
        AppController& c = open(true);
        const auto chain = QCoro::waitFor(c.saveChain(socks(QStringLiteral("A")), socks(QStringLiteral("B"))));
        c.settings().setSelectedLocation(chain.name());
        // The tunnel is in the error state, not connected, and removing the selected chain still
        // has to ask for a stop.
        c.vpn()->applyStatus(QVariantMap { { QStringLiteral("status"), QStringLiteral("error") } });
        QCoro::waitFor(c.removeChain(chain));
        QCOMPARE(m_stops, QStringList { QStringLiteral("chain removed") });
        QVERIFY(c.settings().chains().isEmpty());
        QVERIFY(c.chainLocations().isEmpty());

        QCoro::waitFor(c.removeChain(socks(QStringLiteral("A")))); // not a chain: nothing
        QCOMPARE(m_stops.size(), 1);
    }

    // The pinned D comes first in all three orders, although it has neither ping nor speed.
    void desktopSort()
    {
        AppController& c = open(true);
        c.settings().setPinned({ QStringLiteral("D") });
        c.pingsRef().insert(QStringLiteral("A"), 300);
        // -1 must not sort as the fastest ping. By ping the order after D is C with 20, A with
        // 300, then B.
        c.pingsRef().insert(QStringLiteral("B"), -1);
        c.pingsRef().insert(QStringLiteral("C"), 20);
        // Speeds sort the other way, highest first: B with 90, A with 10, then C, which has none.
        c.speedsRef().insert(QStringLiteral("B"), 90.0);
        c.speedsRef().insert(QStringLiteral("A"), 10.0);
        QCOMPARE(
            names(sortDesktopLocations(c, m_subscription, DesktopSort::ping)), (QStringList { "D", "C", "A", "B" }));
        QCOMPARE(
            names(sortDesktopLocations(c, m_subscription, DesktopSort::speed)), (QStringList { "D", "B", "A", "C" }));
        QCOMPARE(
            names(sortDesktopLocations(c, m_subscription, DesktopSort::none)), (QStringList { "D", "A", "B", "C" }));
    }
};

QTEST_GUILESS_MAIN(TestLocations)
#include "tst_locations.moc"
