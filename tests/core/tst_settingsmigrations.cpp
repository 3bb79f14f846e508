/*
 * Checks the one-time steps that carry settings from the old vorn_ keys to the current vorn2_
 * ones. A test fills a fresh store with legacy JSON, runs one migration and reads the result back
 * through SettingsStore or storedRouting(). Each step records a flag when it is done, so several
 * tests alter the current values and migrate again to prove that the legacy data, which stays in
 * place, is not applied twice.
 */
#include "config/routingstore.h"
#include "core/settingsmigrations.h"
#include "config/routingconfig.h"
#include "config/userproxy.h"
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"

#include "peers/settingsfixture.h"

#include <QTest>

using namespace vorn;

class TestSettingsMigrations : public QObject {
    Q_OBJECT

    test::SettingsFixture m_store;
    // The fixture is a member shared by all tests of the class, so each test calls this first to
    // get rid of keys written by the one before.
    SettingsStore& fresh() { return m_store.fresh(); }

    // Writes below SettingsStore, so that legacy and broken text can be stored as it stands. Both
    // arguments are decoded as UTF-8, which the Cyrillic names need.
    void put(const char* key, const char* json)
    {
        m_store.kv().setString(QString::fromUtf8(key), QString::fromUtf8(json));
    }
    // Handed to migrateProxySettings() as the test for which legacy configs count as proxy links.
    static bool isProxy(const QString& link) { return UserProxy::parse(link).has_value(); }
    // Flattens a config into one line, so a data row can state the whole expected result as text.
    // Site servers and app rules are not part of it; legacyRoutes() compares those separately.
    static QString describe(const RoutingConfig& r)
    {
        QStringList presets;
        for (RoutingPreset p : r.presets())
            presets << routingPresetName(p);
        // All values go in through a single arg() call, so a rule that itself contains something
        // like %3 is not expanded again.
        return QStringLiteral("mode=%1 presets=%2 proxy=%3 direct=%4 block=%5 rest=%6")
            .arg(routingModeName(r.mode()), presets.join(u','), r.proxy().join(u','), r.direct().join(u','),
                r.block().join(u','), r.rest());
    }

private Q_SLOTS:
    void legacyLinkAndSelection()
    {
        SettingsStore& s = fresh();
        // The first entry has no url and the second an ftp one, so the link must come from the
        // third.
        put("vorn_subscriptions", "[{\"name\":\"a\"},{\"url\":\"ftp://x\"},{\"url\":\"https://sub.example/k\"}]");
        // The active id 1 has an empty customName, so its name is taken from remarks inside the
        // nested config text, despite the leading spaces. The result is the location name, not the
        // id.
        put("vorn_servers_v2",
            "[{\"id\":\"1\",\"customName\":\"\",\"config\":\"  {\\\"remarks\\\":\\\"Нидерланды\\\"}\"},"
            "{\"id\":\"2\",\"customName\":\"Мой\"}]");
        m_store.kv().setString(QStringLiteral("vorn_active_server"), QStringLiteral("1"));
        migrateLegacySettings(s);
        QCOMPARE(s.subscriptionUrl(), std::optional<QString>(QStringLiteral("https://sub.example/k")));
        QCOMPARE(s.selectedLocationId(), std::optional<QString>(QStringLiteral("Нидерланды")));
        QVERIFY(s.flag(QStringLiteral("vorn2_migrated")));
        // Legacy keys stay; a second run changes nothing even when they change.
        QVERIFY(m_store.kv().contains(QStringLiteral("vorn_subscriptions")));
        s.setSelectedLocation(QStringLiteral("Другая"));
        // With the current key gone and the legacy list still holding a link, only the flag keeps
        // the second run from bringing the link back.
        m_store.kv().remove(QStringLiteral("vorn2_subscription_url"));
        migrateLegacySettings(s);
        QVERIFY(!s.subscriptionUrl());
        QCOMPARE(s.selectedLocationId(), std::optional<QString>(QStringLiteral("Другая")));
    }

    void currentKeysAreNotOverwritten()
    {
        SettingsStore& s = fresh();
        // An empty link is a stored value, not a missing one: the getter returns an optional
        // holding an empty string, and the migration must leave it alone.
        s.setSubscriptionUrl(QString());
        put("vorn_subscriptions", "[{\"url\":\"https://sub.example/k\"}]");
        migrateLegacySettings(s);
        QCOMPARE(s.subscriptionUrl(), std::optional<QString>(QString()));
    }

    void brokenLegacyDataIsSkipped()
    {
        SettingsStore& s = fresh();
        put("vorn_subscriptions", "{not json");
        // The list itself parses, but the config inside it does not and there is no customName, so
        // no name can be found for id 1. The flag is still set afterwards.
        put("vorn_servers_v2", "[{\"id\":\"1\",\"config\":\"{broken\"}]");
        m_store.kv().setString(QStringLiteral("vorn_active_server"), QStringLiteral("1"));
        migrateLegacySettings(s);
        QVERIFY(!s.subscriptionUrl());
        QVERIFY(!s.selectedLocationId());
        QVERIFY(s.flag(QStringLiteral("vorn2_migrated")));
    }

    void splitListsInclusionWins()
    {
        SettingsStore& s = fresh();
        m_store.kv().setStringList(QStringLiteral("vorn_include_packages"), { QStringLiteral("a.b") });
        m_store.kv().setStringList(QStringLiteral("vorn_exclude_packages"), { QStringLiteral("c.d") });
        migrateRoutingSettings(s);
        QCOMPARE(s.splitMode(), SplitMode::include);
        QCOMPARE(s.splitApps(), QStringList({ "a.b" }));
        // One call completes both routing steps, even though no legacy routes were stored.
        QVERIFY(s.flag(QStringLiteral("vorn2_routing_migrated")) && s.flag(QStringLiteral("vorn2_routes_migrated")));
    }

    void legacyRules_data()
    {
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<QString>("expected"); // stored routing, empty: nothing stored
        // geosite:category-ru becomes the russia preset and leaves the direct list, where only
        // example.ru remains. The final outbound proxy turns into rest=vpn.
        QTest::newRow("russia preset")
            << "{\"directRules\":\"geosite:category-ru\\nexample.ru\",\"finalOutbound\":\"proxy\"}"
            << "mode=all presets=russia proxy= direct=example.ru block= rest=vpn";
        QTest::newRow("ir site alone stays") << "{\"directRules\":\"geosite:ir\"}"
                                             << "mode=all presets= proxy= direct=geosite:ir block= rest=vpn";
        // The refilter pair with a direct final outbound collapses into the blockedOnly mode: the
        // rules vanish from the proxy list, and rest reads vpn, not direct.
        QTest::newRow("refilter with final direct")
            << "{\"proxyRules\":\"geosite:refilter\\ngeoip:refilter\",\"finalOutbound\":\"direct\"}"
            << "mode=blockedOnly presets= proxy= direct= block= rest=vpn";
        QTest::newRow("final block") << "{\"finalOutbound\":\"block\"}"
                                     << "mode=all presets= proxy= direct= block= rest=block";
        QTest::newRow("nothing to carry") << "{\"proxyRules\":\"\"}"
                                          << "";
    }

    void legacyRules()
    {
        QFETCH(QString, legacy);
        QFETCH(QString, expected);
        SettingsStore& s = fresh();
        m_store.kv().setString(QStringLiteral("vorn_settings"), legacy);
        migrateRoutingSettings(s);
        // Checks the raw stored text, because nothing at all may be written here, not even a
        // default config.
        if (expected.isEmpty()) {
            QVERIFY(!s.routingText());
            return;
        }
        QCOMPARE(describe(storedRouting(s)), expected);
    }

    void legacyRoutes()
    {
        SettingsStore& s = fresh();
        // Routes refer to a server by id, while the new config keeps its name: 7 has to come out
        // as Германия.
        put("vorn_servers_v2", "[{\"id\":\"7\",\"customName\":\"Германия\"}]");
        // The first entry names no apps and sets rest=direct. The second names apps, so it leaves
        // rest alone and becomes app rules: C:\Games\Game.EXE is cut to game.exe in lower case,
        // and org.app stays as it is. The disabled whitelist entry and the bare string are
        // skipped.
        put("vorn_routes",
            "[{\"content\":\"allTraffic\",\"target\":\"direct\"},"
            "{\"content\":\"allTraffic\",\"target\":\"block\",\"apps\":[\"C:\\\\Games\\\\Game.EXE\",\"org.app\"]},"
            "{\"content\":\"preset\",\"preset\":\"ads\"},"
            "{\"enabled\":false,\"content\":\"preset\",\"preset\":\"whitelist\"},"
            "{\"content\":\"sites\",\"target\":\"server\",\"server\":\"7\",\"sites\":\"example.de\"},"
            "\"junk\"]");
        migrateRoutingSettings(s);
        const RoutingConfig r = storedRouting(s);
        QCOMPARE(describe(r), QStringLiteral("mode=all presets=ads proxy= direct= block= rest=direct"));
        QCOMPARE(r.siteServers(), TextPairs({ { QStringLiteral("example.de"), QStringLiteral("Германия") } }));
        QCOMPARE(r.apps(),
            TextPairs({ { QStringLiteral("game.exe"), QStringLiteral("block") },
                { QStringLiteral("org.app"), QStringLiteral("block") } }));
    }

    void routesStepAloneAfterOlderMigration()
    {
        SettingsStore& s = fresh();
        // Stands for a store where the first routing step is done and the routes step is still to
        // come, so each needs its own flag.
        s.setFlag(QStringLiteral("vorn2_routing_migrated"), true);
        put("vorn_routes", "[{\"content\":\"preset\",\"preset\":\"ru\"}]");
        migrateRoutingSettings(s);
        QVERIFY(storedRouting(s).hasPreset(RoutingPreset::russia));
        // Done once: a changed legacy list is not read again.
        s.setRoutingText(RoutingConfig().toJsonText());
        // Default routing was just stored while vorn_routes still names ru, so reading the list
        // again would bring the preset back.
        migrateRoutingSettings(s);
        QVERIFY(storedRouting(s).isDefault());
    }

    void manualServersBecomeProxyLinks()
    {
        SettingsStore& s = fresh();
        s.setProxies({ QStringLiteral("socks5://keep:1") });
        put("vorn_servers_v2",
            "[{\"type\":\"manual\",\"config\":\"socks5://h:1080#old\",\"customName\":\"Дом 2\"},"
            "{\"type\":\"manual\",\"config\":\"not a link\"},"
            "{\"type\":\"subscription\",\"config\":\"socks5://sub:1\"},"
            "{\"type\":\"manual\",\"config\":\"socks5://keep:1\",\"customName\":\" \"},"
            "{\"type\":\"manual\",\"config\":\"http://p.example:3128\"}]");
        migrateProxySettings(s, isProxy);
        QCOMPARE(s.proxies(),
            QStringList({ "socks5://keep:1", "socks5://h:1080#%D0%94%D0%BE%D0%BC%202", "http://p.example:3128" }));
        QVERIFY(s.flag(QStringLiteral("vorn2_proxies_migrated")));
        // Emptied while the legacy servers are still there, so a repeated migration would be seen
        // at once.
        s.setProxies({});
        migrateProxySettings(s, isProxy);
        QVERIFY(s.proxies().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsMigrations)
#include "tst_settingsmigrations.moc"
