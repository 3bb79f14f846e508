/*
 * Pins down what SettingsStore returns for missing, stored, legacy and malformed values. Tests
 * write either through its setters or straight into the key-value store beneath it, which lets
 * them plant text the setters would not produce, and then read through the typed getters. Older
 * settings come from a single JSON text under vorn_settings, consulted when the current key is
 * absent. The update prompt depends on time, so its test moves the fixture's clock by hand.
 */
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"

#include "peers/settingsfixture.h"

#include <QTest>

using namespace vorn;

class TestSettingsStore : public QObject {
    Q_OBJECT

    test::SettingsFixture m_store;
    SettingsStore& fresh() { return m_store.fresh(); }
    // Unlike fresh(), this keeps what was stored, so it stands in for a restart of the program.
    // Later reads go through the reference it returns.
    SettingsStore& reopen() { return m_store.reopen(); }

private Q_SLOTS:
    // A failed QCOMPARE leaves the test function at once, so legacyFallbacks() could end with the
    // Android flag still set.
    void cleanup() { PlatformFlags::setAndroid(false); }

    void defaultsOfAnEmptyStore()
    {
        // Neither current nor legacy keys exist here, so each getter has to reach its last
        // fallback.
        SettingsStore& s = fresh();
        QVERIFY(s.desktopTunMode());
        QCOMPARE(s.mtu(), 9000);
        QCOMPARE(s.socksPort(), 2080);
        QCOMPARE(s.httpPort(), 2081);
        QCOMPARE(s.pingMethod(), QStringLiteral("http"));
        QCOMPARE(s.pingTarget(), QStringLiteral("google"));
        QCOMPARE(s.palette(), QStringLiteral("vorn"));
        QCOMPARE(s.themeMode(), QStringLiteral("system"));
        QCOMPARE(s.iconShape(), QStringLiteral("circle"));
        QCOMPARE(s.font(), QStringLiteral("system"));
        QCOMPARE(s.uiScale(), 1.0);
        QCOMPARE(s.locationSort(), QStringLiteral("none"));
        QCOMPARE(s.locationColumns(), 2);
        QVERIFY(s.minimizeToTray());
        QCOMPARE(s.updateEveryDays(), 3);
        QVERIFY(s.haptics() && s.showTime() && s.showTraffic());
        QCOMPARE(s.splitMode(), SplitMode::off);
        // These getters return an empty optional, which keeps "never set" apart from a stored
        // empty or zero value.
        QVERIFY(!s.selectedLocationId());
        QVERIFY(!s.updateHours());
        QVERIFY(!s.checkedServices());
        QVERIFY(s.proxies().isEmpty());
    }

    void typedRoundTripAcrossRestart()
    {
        SettingsStore& s = fresh();
        s.setSelectedLocation(QStringLiteral("Нидерланды"));
        s.setDesktopMode(false);
        s.setMtu(1400);
        // Deliberately not in alphabetical order: the order of pins must survive the restart.
        s.setPinned({ QStringLiteral("b"), QStringLiteral("a") });
        s.setAliases({ { QStringLiteral("a"), QStringLiteral("Дом") } });
        s.setChains({ { QStringLiteral("A"), QStringLiteral("B") } });
        s.setUiScale(1.25);
        s.setSplitMode(SplitMode::include);
        // Zero must come back as an optional holding 0, not as the empty optional of an unset
        // value.
        s.setUpdateHours(0);
        SettingsStore& r = reopen();
        QCOMPARE(r.selectedLocationId(), std::optional<QString>(QStringLiteral("Нидерланды")));
        QVERIFY(!r.desktopTunMode());
        QCOMPARE(r.mtu(), 1400);
        QCOMPARE(r.pinned(), QStringList({ "b", "a" }));
        QCOMPARE(r.aliases().value(QStringLiteral("a")), QStringLiteral("Дом"));
        QCOMPARE(r.chains().size(), 1);
        QCOMPARE(r.uiScale(), 1.25);
        QCOMPARE(r.splitMode(), SplitMode::include);
        QCOMPARE(r.updateHours(), std::optional<int>(0));
    }

    void desktopMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<bool>("tun");
        QTest::newRow("stored tun") << "tun"
                                    << "" << true;
        // The current key is matched exactly, so TUN is not tun and the mode reads as false.
        QTest::newRow("stored upper case") << "TUN"
                                           << "" << false;
        // The legacy member is matched more loosely: padding and case are ignored, so "  Proxy "
        // still switches tun off. The rows below show that other words and unreadable text leave
        // it on.
        QTest::newRow("legacy proxy padded") << ""
                                             << R"({"connectionMode":"  Proxy "})" << false;
        QTest::newRow("legacy other") << ""
                                      << R"({"connectionMode":"system"})" << true;
        QTest::newRow("legacy not json") << ""
                                         << "not json" << true;
    }

    void desktopMode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, legacy);
        QFETCH(bool, tun);
        SettingsStore& s = fresh();
        // An empty column means that the key is not written at all. Storing an empty string
        // instead would test a present value, not the fallback.
        if (!stored.isEmpty())
            m_store.kv().setString(QStringLiteral("vorn2_desktop_mode"), stored);
        if (!legacy.isEmpty())
            m_store.kv().setString(QStringLiteral("vorn_settings"), legacy);
        QCOMPARE(s.desktopTunMode(), tun);
    }

    void legacyFallbacks()
    {
        SettingsStore& s = fresh();
        m_store.kv().setString(QStringLiteral("vorn_settings"),
            QStringLiteral(
                R"({"darkTheme":false,"fontId":"rubik","themePresetId":"","minimizeToTray":false,)"
                R"("launchAtStartup":true,"advancedModeEnabled":true,"hotkeys":{"toggleWindow":"Meta+K","x":""}})"));
        QCOMPARE(s.themeMode(), QStringLiteral("light"));
        QCOMPARE(s.font(), QStringLiteral("rubik"));
        QCOMPARE(s.palette(), QStringLiteral("vorn")); // empty legacy text
        QVERIFY(!s.minimizeToTray());
        QVERIFY(s.launchAtStartup());
        QVERIFY(s.advancedMode());
        // The hotkey x has an empty text and is dropped; only toggleWindow remains.
        QCOMPARE(s.hotkeys(), TextMap({ { QStringLiteral("toggleWindow"), QStringLiteral("Meta+K") } }));
        PlatformFlags::setAndroid(true);
        // On Android the legacy fontId is passed over, so the same store that gave rubik now gives
        // the default.
        QCOMPARE(s.font(), QStringLiteral("system"));
        PlatformFlags::setAndroid(false);
        // The current key wins over the legacy member, which is never removed.
        s.setMinimizeToTray(true);
        QVERIFY(s.minimizeToTray());
        QVERIFY(s.legacyValue(QStringLiteral("minimizeToTray")).has_value());
    }

    void malformedStructuredValues()
    {
        SettingsStore& s = fresh();
        // Entries are judged one by one: the numeric entry and the bare string are dropped, while
        // the A to B chain survives.
        m_store.kv().setString(
            QStringLiteral("vorn2_chains"), QStringLiteral(R"([{"entry":"A","exit":"B"},{"entry":1,"exit":"C"},"x"])"));
        QCOMPARE(s.chains(), ChainNames({ { QStringLiteral("A"), QStringLiteral("B") } }));
        m_store.kv().setString(QStringLiteral("vorn2_aliases"), QStringLiteral("[1,2"));
        QVERIFY(s.aliases().isEmpty());
        // Valid JSON of the wrong shape, an array where an object is expected, unlike the cut-off
        // text above. Both must read as empty.
        m_store.kv().setString(QStringLiteral("vorn2_config_overrides"), QStringLiteral("[1,2]"));
        QVERIFY(s.configOverrides().isEmpty());
        // Here a number is turned into text, so 1 reads as "1", whereas a number in a chain makes
        // that chain invalid.
        m_store.kv().setString(QStringLiteral("vorn2_exit_countries"), QStringLiteral(R"({"a":1,"b":"NL"})"));
        QCOMPARE(s.exitCountries().value(QStringLiteral("a")), QStringLiteral("1"));
        m_store.kv().setString(QStringLiteral("vorn2_chains"), QStringLiteral("{"));
        QVERIFY(s.chains().isEmpty());
        // Written past the setter, so the range has to be enforced on reading: 4 gives the default
        // of 2.
        m_store.kv().setInt(QStringLiteral("vorn2_location_columns"), 4);
        QCOMPARE(s.locationColumns(), 2);
        m_store.kv().setString(QStringLiteral("vorn2_split_mode"), QStringLiteral("sideways"));
        QCOMPARE(s.splitMode(), SplitMode::off);
    }

    void shouldPromptUpdate()
    {
        SettingsStore& s = fresh();
        QVERIFY(s.shouldPromptUpdate(QStringLiteral("2.1.0")));
        // Remembers the version together with the clock's time. With the default interval of 3
        // days, the same version then stays quiet until that much time has passed.
        s.setUpdatePrompted(QStringLiteral("2.1.0"));
        // 86'400'000 ms is one day, so this is 2 days after the prompt: too early for 2.1.0, but
        // another version is not held back.
        m_store.clock().setNow(m_store.clock().nowMs() + 2 * 86'400'000LL);
        QVERIFY(!s.shouldPromptUpdate(QStringLiteral("2.1.0")));
        QVERIFY(s.shouldPromptUpdate(QStringLiteral("2.2.0")));
        // Now exactly 3 days after the prompt, which shows that the limit itself already counts as
        // due.
        m_store.clock().setNow(m_store.clock().nowMs() + 86'400'000LL);
        QVERIFY(s.shouldPromptUpdate(QStringLiteral("2.1.0")));
        // The clock now stands 7 days before the stored prompt. A negative age has to count as
        // due, or a clock set back would silence the prompt until it caught up.
        m_store.clock().setNow(m_store.clock().nowMs() - 10 * 86'400'000LL); // stored time in the future
        QVERIFY(s.shouldPromptUpdate(QStringLiteral("2.1.0")));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
