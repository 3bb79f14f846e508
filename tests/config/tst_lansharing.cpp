/*
 * Checks the settings for sharing the proxy on the local network, and the list of installed apps.
 * Credentials go through a real SettingsStore on a temporary file, while the network interfaces
 * and the platform's app list are faked, so no result depends on the machine. Port checks are
 * tables: Qt Test runs ports and portsProblem once for each row of the matching _data slot.
 */
#include "config/installedapps.h"
#include "config/lansharing.h"
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "peers/awaittask.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;

class TestLanSharing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing is returned until sharing is switched on. The first call after that makes the
    // credentials and stores them, which is why the second call returns the same pair.
    void credentialsAreMadeOnce()
    {
        QTemporaryDir dir;
        FakeClock clock;
        KeyValueStore kv(dir.filePath(QStringLiteral("s.json")));
        SettingsStore settings(&kv, &clock);
        QVERIFY(!lanProxySettings(settings));
        settings.setLanProxyEnabled(true);
        const auto first = lanProxySettings(settings);
        QVERIFY(first);
        // Eight characters in all: the four of "vorn" and four more.
        QCOMPARE(first->user.size(), 8);
        QVERIFY(first->user.startsWith(QStringLiteral("vorn")));
        QCOMPARE(first->password.size(), 12);
        QCOMPARE(first->socksPort, 2080);
        QCOMPARE(first->httpPort, 2081);
        const auto second = lanProxySettings(settings);
        QCOMPARE(second->user, first->user);
        QCOMPARE(second->password, first->password);
        // A lost half makes both anew.
        kv.remove(QStringLiteral("vorn2_lan_pass"));
        QVERIFY(lanProxySettings(settings)->user != first->user);
    }

    void ports_data()
    {
        QTest::addColumn<QString>("socks");
        QTest::addColumn<QString>("http");
        QTest::addColumn<bool>("stored");
        QTest::newRow("equal") << "2080" << "2080" << false;
        QTest::newRow("below 1024") << "1023" << "8080" << false;
        // Spaces around a number are dropped before it is read: " 1080 " is stored as 1080.
        QTest::newRow("padded") << " 1080 " << " 8080" << true;
        // Covers both ends of the allowed range at once, 65535 for SOCKS5 and 1024 for HTTP; the
        // rows with 1023 and 65536 lie one step outside.
        QTest::newRow("upper bound") << "65535" << "1024" << true;
        QTest::newRow("too big") << "65536" << "8080" << false;
        QTest::newRow("not a number") << "abc" << "8080" << false;
    }

    void ports()
    {
        QFETCH(QString, socks);
        QFETCH(QString, http);
        QFETCH(bool, stored);
        const auto parsed = parseLanPorts(socks, http);
        QCOMPARE(parsed.has_value(), stored);
        if (parsed) {
            QCOMPARE(parsed->first, socks.trimmed().toInt());
            QCOMPARE(parsed->second, http.trimmed().toInt());
        }
    }

    // What the page says under the fields, as they are typed.
    void portsProblem_data()
    {
        QTest::addColumn<QString>("socks");
        QTest::addColumn<QString>("http");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fine") << "2080"
                              << "2081"
                              << "";
        QTest::newRow("99999") << "99999"
                               << "2081"
                               << "Порт SOCKS5 — число от 1024 до 65535";
        QTest::newRow("below 1024") << "2080"
                                    << "80"
                                    << "Порт HTTP — число от 1024 до 65535";
        QTest::newRow("letters") << "abc"
                                 << "2081"
                                 << "Порт SOCKS5 — число от 1024 до 65535";
        // A field of spaces counts as empty and gets its own request for a port, not the message
        // about the range.
        QTest::newRow("empty") << "2080"
                               << " "
                               << "Укажите порт HTTP";
        // The ports are compared after trimming, so "3000" and " 3000 " clash.
        QTest::newRow("two equal ports") << "3000"
                                         << " 3000 "
                                         << "Порты SOCKS5 и HTTP должны отличаться";
    }
    void portsProblem()
    {
        QFETCH(QString, socks);
        QFETCH(QString, http);
        QFETCH(QString, problem);
        QCOMPARE(lanPortsProblem(socks, http), problem);
        // Ties the two functions together: a pair of ports is accepted exactly when no problem is
        // shown. A rule changed in one must change in the other.
        QCOMPARE(parseLanPorts(socks, http).has_value(), problem.isEmpty());
    }

    void lanAddress()
    {
        // findLanAddress takes a function that lists the addresses. The list is captured by value
        // because the returned function outlives the parameter.
        const auto list = [](QList<InterfaceAddress> a) { return [a] { return a; }; };
        // Loopback, the tunnel's private address and the IPv6 address of wlan0 are all passed over
        // before the IPv4 address of wlan0 is taken.
        QCOMPARE(findLanAddress(list({{"lo", "127.0.0.1", true},
                                      {"tun0", "10.8.0.2", false},
                                      {"wlan0", "fe80::1", false},
                                      {"wlan0", "192.168.1.5", false}})),
                 std::optional<QString>(QStringLiteral("192.168.1.5")));
        // The address found on wlan0 above is refused on tun0, so the interface name decides too.
        // With only a tunnel and a mobile interface there is no result.
        QCOMPARE(findLanAddress(list({{"tun0", "192.168.1.5", false}, {"rmnet0", "100.64.1.1", false}})),
                 std::optional<QString>());
    }

    void installedApps()
    {
        FakeHost host;
        // Package and label are turned into text, so 7 becomes "7". The system flag is stricter:
        // only a real boolean true counts, and both the text "true" and the number 1 give false.
        host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("apps"),
                       QVariantList{QVariantMap{{"package", "a.b"}, {"label", "Б"}, {"system", true}},
                                    QVariantMap{{"package", 7}, {"label", "x"}, {"system", "true"}},
                                    QVariantMap{{"package", "c"}, {"label", "y"}, {"system", 1}}});
        auto apps = vorn::test::awaitTask(listInstalledApps(host.methodChannel(QStringLiteral("vorn/vpn"))));
        QCOMPARE(apps, QList<InstalledApp>({{"a.b", "Б", true}, {"7", "x", false}, {"c", "y", false}}));
        // A null answer means an empty list, whereas a method with no answer set, as after
        // clearAnswer below, raises MissingPluginException. Callers can tell the two apart.
        host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("apps"), QVariant());
        QVERIFY(vorn::test::awaitTask(listInstalledApps(host.methodChannel(QStringLiteral("vorn/vpn")))).isEmpty());
        host.clearAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("apps"));
        QVERIFY_THROWS_EXCEPTION(MissingPluginException,
                                 vorn::test::awaitTask(listInstalledApps(host.methodChannel(QStringLiteral("vorn/vpn")))));
    }
};

QTEST_GUILESS_MAIN(TestLanSharing)
#include "tst_lansharing.moc"
