#include "config/userproxy.h"
#include "core/appcontroller.h"
#include "store/settingsstore.h"
#include "peers/awaittask.h"
#include "platform/keyvaluestore.h"
#include "peers/connectfixture.h"
#include "service/formaterror.h"

#include <QTest>

using namespace vorn;
using vorn::test::awaitTask;

class TestAppControllerProxies : public QObject {
    Q_OBJECT

    static QStringList names(const QList<Location>& list)
    {
        QStringList out;
        for (const Location& l : list)
            out << l.name();
        return out;
    }

    static QString addError(AppController& c, QStringList links)
    {
        try {
            awaitTask(c.addProxies(std::move(links)));
        } catch (const FormatError& e) {
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    void addSkipsKnownProxiesAndNotifiesOnce()
    {
        test::ControllerFixture f;
        AppController& c = f.make();
        c.setLocations({Location(QStringLiteral("N"), {})});
        int notified = 0;
        connect(&c, &AppController::changed, this, [&] { ++notified; });
        awaitTask(c.addProxies({QStringLiteral(" socks5://h.example:1080#N "), QStringLiteral("http://p.example:3128")}));
        QCOMPARE(notified, 1);
        QCOMPARE(c.settings().proxies(), QStringList({"socks5://h.example:1080#N", "http://p.example:3128"}));
        QCOMPARE(names(c.proxyLocations()), QStringList({"N (h.example:1080)", "p.example:3128"}));
        QVERIFY(f.journal(QStringLiteral("Proxy")).contains(QStringLiteral("added 2: h.example:1080, p.example:3128")));

        QCOMPARE(addError(c, {QStringLiteral("socks5://h.example:1080#Другое имя")}), QStringLiteral("Этот прокси уже добавлен"));
        QCOMPARE(addError(c, {QStringLiteral("socks5://h.example:1080#x"), QStringLiteral("socks5://new.example:1")}),
                 QString());
        QCOMPARE(c.settings().proxies().size(), 3);
        QCOMPARE(addError(c, {QStringLiteral("socks5://ok.example:1"), QStringLiteral("bad")}),
                 QStringLiteral("Введите ссылку SOCKS5 или HTTP(S) с адресом и портом"));
        QCOMPARE(c.settings().proxies().size(), 3);
    }

    void removingTheSelectedProxyStopsTheTunnelFirst()
    {
        test::ControllerFixture f;
        AppController& c = f.make();
        test::RecordingDriver& driver = f.useRecordingDriver();
        awaitTask(c.addProxies({QStringLiteral("socks5://u:secret@a.example:1#A"), QStringLiteral("socks5://b.example:2#B")}));
        c.settings().setExitCountries({{exitCountryKey(QStringLiteral("socks5://a.example:1")), QStringLiteral("NL")}});
        c.rebuildProxyLocations();
        QCOMPARE(c.exitCountryOf(c.proxyLocations()[0]), std::optional<QString>(QStringLiteral("NL")));
        // No credential is part of the stored map.
        QVERIFY(!c.settings().store()->getString(QStringLiteral("vorn2_exit_countries"))->contains(QStringLiteral("secret")));

        c.settings().setSelectedLocation(QStringLiteral("A"));
        c.vpn()->applyStatus(QVariantMap{{QStringLiteral("status"), QStringLiteral("running")},
                                         {QStringLiteral("server"), QStringLiteral("A")}});
        awaitTask(c.removeProxy(c.proxyLocations()[1]));
        QVERIFY(driver.stops.isEmpty());
        awaitTask(c.removeProxy(c.proxyLocations()[0]));
        QCOMPARE(driver.stops, QStringList({"proxy removed"}));
        QVERIFY(c.proxyLocations().isEmpty());
        QVERIFY(c.settings().exitCountries().isEmpty());
        QVERIFY(f.journal(QStringLiteral("Proxy")).contains(QStringLiteral("removed a.example:1")));
    }

    // The removed proxy was the selection: the stored choice goes with it,
    // so that it matches the location the lists show chosen.
    void removingTheSelectedProxyForgetsTheSelection()
    {
        test::ControllerFixture f;
        AppController& c = f.make();
        awaitTask(
            c.addProxies({ QStringLiteral("socks5://127.0.0.1:1081#A"), QStringLiteral("socks5://127.0.0.1:1082#B") }));
        QCOMPARE(c.proxyLocations().size(), 2);
        awaitTask(c.selectLocation(c.proxyLocations()[1]));
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("B")));
        awaitTask(c.removeProxy(c.proxyLocations()[1]));
        QCOMPARE(c.settings().selectedLocationId(), std::nullopt);
        QVERIFY(!c.settings().store()->getString(QStringLiteral("vorn2_selected_location")));
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("A"));
        // Removing another one keeps a stored choice.
        awaitTask(c.addProxies({ QStringLiteral("socks5://127.0.0.1:1083#C") }));
        awaitTask(c.selectLocation(c.proxyLocations()[0]));
        awaitTask(c.removeProxy(c.proxyLocations()[1]));
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(QStringLiteral("A")));
    }

    void splitTunnellingIsStoredAsGiven()
    {
        test::ControllerFixture f;
        AppController& c = f.make();
        awaitTask(c.saveSplitTunnelling(SplitMode::include, {}));
        QCOMPARE(c.settings().splitMode(), SplitMode::include);
        QVERIFY(c.settings().splitApps().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppControllerProxies)
#include "tst_appcontroller_proxies.moc"
