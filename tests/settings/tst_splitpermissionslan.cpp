/*
 * Runs the split-tunnelling, permissions and LAN proxy screens without their QML, as plain state
 * objects over a controller whose device side is scripted. A test makes a fresh controller,
 * prepares settings and host answers, then hands the controller to the state, which starts
 * loading. Time comes from the fixture's clock, so waits and timeouts pass only as the test moves
 * it. Two pure functions, the Russian app preset and the app listing, are tested directly. Results
 * are read both from the state and from the stored settings, since the screens write their choices
 * there.
 */
#include "config/lansharing.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "settings/lanproxyscreen.h"
#include "settings/permissionsscreen.h"
#include "settings/splittunnelscreen.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Builds one entry of the app list in the shape the host sends it. Labels are read as UTF-8
// because they hold Cyrillic text, while package ids are plain ASCII.
QVariantMap app(const char* package, const char* label, bool system = false)
{
    return { { "package", QString::fromLatin1(package) }, { "label", QString::fromUtf8(label) }, { "system", system } };
}

// Keeps the order of the list, so comparing the result checks sorting as well as filtering.
QStringList packagesOf(const QList<InstalledApp>& apps)
{
    QStringList out;
    for (const InstalledApp& a : apps)
        out << a.packageName;
    return out;
}

} // namespace

// The split-tunnelling, permissions and LAN pages over the stand-in host.
class TestSplitPermissionsLan : public QObject {
    Q_OBJECT

    ControllerFixture m_fx;

    // Has to be called before the state gets its controller, or the load would find no prepared
    // answer.
    void answerApps(const QVariantList& apps) { m_fx.host().answerDeviceQueries(apps, {}); }
    // Moves the fixture's clock in steps of 50 ms until the condition holds, giving up after 10 s
    // of that clock's time. The result must be checked, as a false means the condition never came
    // true.
    bool settle(const std::function<bool()>& condition) { return m_fx.advanceUntil(condition, 10s, 50ms); }

private Q_SLOTS:
    // Known ids match whatever their case, and known prefixes match even for system apps. The
    // general "ru." rule is weaker and leaves system apps out, so ru.example.shop is taken as a
    // user app and refused as a system one.
    void russianPreset_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("taken");
        QTest::newRow("exact id") << "com.deliveryclub" << false << true;
        QTest::newRow("exact id in capitals") << "COM.CityMobil" << false << true;
        QTest::newRow("prefix") << "ru.sberbankmobile.extra" << true << true;
        QTest::newRow("prefix with dot") << "com.yandex.browser" << false << true;
        QTest::newRow("user ru. app") << "ru.example.shop" << false << true;
        QTest::newRow("system ru. app") << "ru.example.shop" << true << false;
        QTest::newRow("foreign") << "org.telegram.messenger" << false << false;
    }
    void russianPreset()
    {
        QFETCH(QString, package);
        QFETCH(bool, system);
        QFETCH(bool, taken);
        // The label is always "x", so the answer can depend on the id and the system flag alone.
        QCOMPARE(isRussianApp({ package, QStringLiteral("x"), system }), taken);
    }

    void listing()
    {
        // Two user apps and two system apps, one of each ticked. This is enough to tell the
        // effects of ticking, pinning and the system flag apart.
        const QList<InstalledApp> apps { { "a.one", "Альфа", false }, { "s.sys", "Система", true },
            { "s.ticked", "Тикнутая", true }, { "b.Two", "Бета", false } };
        const QSet<QString> selected { "s.ticked", "b.Two" };
        // The pinned b.Two comes first although its label sorts after that of a.one. s.ticked is a
        // system app but stays visible because it is ticked; s.sys is neither ticked nor a user
        // app and drops out.
        QCOMPARE(packagesOf(listedSplitApps(apps, selected, { "b.Two" }, {}, false)),
            (QStringList { "b.Two", "a.one", "s.ticked" }));
        // With the last argument true, unticked system apps are listed too, which makes four.
        QCOMPARE(packagesOf(listedSplitApps(apps, selected, {}, {}, true)).size(), 4);
        // Blanks around the query are cut off and the rest is matched inside the label regardless
        // of case, so " бет " finds "Бета".
        QCOMPARE(packagesOf(listedSplitApps(apps, selected, {}, QStringLiteral(" бет "), false)),
            QStringList { "b.Two" });
        // The query is lower-cased, the package id is not.
        QCOMPARE(packagesOf(listedSplitApps(apps, selected, {}, QStringLiteral("A.ON"), false)), QStringList { "a.one" });
        // The query becomes "b.t", which does not occur in "b.Two" because of the capital T.
        QVERIFY(listedSplitApps(apps, selected, {}, QStringLiteral("b.T"), false).isEmpty());
    }

    void splitScreen()
    {
        AppController& c = m_fx.make();
        // Mode and selection are stored before the state sees the controller, because the rows to
        // keep on top are taken from the selection at that point.
        c.settings().setSplitMode(SplitMode::include);
        c.settings().setSplitApps({ QStringLiteral("org.telegram.messenger") });
        answerApps({ app("ru.sberbankmobile", "СберБанк"), app("org.telegram.messenger", "Telegram"),
            app("com.android.chrome", "Chrome", true), app("ru.yandex.taxi", "Яндекс Go") });
        SplitTunnelScreenState state;
        state.setController(&c);
        QVERIFY(settle([&] { return !state.loading(); }));
        QCOMPARE(state.rows().first().toMap().value("package").toString(), QStringLiteral("org.telegram.messenger"));
        QVERIFY(!state.offersPreset()); // include mode hides it
        QVERIFY(state.offersClear());

        // Turning the mode off keeps the selection, so the count still says 1, but the offer to
        // clear it goes away.
        state.setMode(QStringLiteral("off"));
        QCOMPARE(state.countText(), QStringLiteral("отмечено 1"));
        QVERIFY(!state.offersClear());
        // Adds the two "ru." apps to the ticked Telegram, which makes three stored ids, and
        // switches the mode from off to exclude, in the state and in the settings. The message
        // counts new ids, so a second call has nothing to add and says so.
        const QString said = state.addRussianApps();
        QCOMPARE(said, QStringLiteral("Добавлено российских приложений в обход: 2"));
        QCOMPARE(state.mode(), SplitMode::exclude);
        QCOMPARE(c.settings().splitMode(), SplitMode::exclude);
        QCOMPARE(c.settings().splitApps().size(), 3);
        QCOMPARE(state.addRussianApps(), QStringLiteral("Все российские приложения уже в списке обхода"));

        state.clearSelection();
        QCOMPARE(state.countText(), QStringLiteral("ничего не отмечено"));
        // The ticked rows stay on top until the next mode change.
        QCOMPARE(state.rows().size(), 3);
        QCOMPARE(state.listed().first().packageName, QStringLiteral("org.telegram.messenger"));
    }

    // Toggles are stored at once, so the starting mode and selection have to be remembered
    // separately to compare against. The selection counts as a set and the mode by its current
    // value, so going away and coming back is no change.
    void hasChanges()
    {
        AppController& c = m_fx.make();
        c.settings().setSplitMode(SplitMode::exclude);
        c.settings().setSplitApps({ QStringLiteral("a"), QStringLiteral("b") });
        answerApps({});
        SplitTunnelScreenState state;
        state.setController(&c);
        QVERIFY(settle([&] { return !state.loading(); }));
        // A successful but empty answer is shown as an error text, and the selection can still be
        // edited afterwards.
        QCOMPARE(state.loadError(), SplitTunnelScreenState::kEmptyListText);
        state.toggleApp(QStringLiteral("a"), false);
        state.toggleApp(QStringLiteral("a"), true); // now stored as b, a
        QVERIFY(!state.hasChanges());
        state.setMode(QStringLiteral("include"));
        state.setMode(QStringLiteral("exclude"));
        QVERIFY(!state.hasChanges());
        state.toggleApp(QStringLiteral("c"), true);
        QVERIFY(state.hasChanges());
    }

    void failedAppList()
    {
        AppController& c = m_fx.make();
        // The handler throws in place of answering, as a refused platform call would. Loading must
        // still end, with the reason appended to a fixed prefix and no rows.
        m_fx.host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("apps"), [](const QVariant&) -> QVariant {
            throw PlatformException(QStringLiteral("denied"), QStringLiteral("no access"));
        });
        SplitTunnelScreenState state;
        state.setController(&c);
        QVERIFY(settle([&] { return !state.loading(); }));
        QVERIFY(state.loadError().startsWith(QStringLiteral("Не удалось получить список приложений: ")));
        QVERIFY(state.rows().isEmpty());
    }

    void permissionStatus_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<bool>("install");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<QString>("autostart");
        // Missing keys count as granted, and a missing autostart reads as "none", so a partial
        // answer never asks for a permission it did not mention.
        QTest::newRow("without install") << QVariantMap { { "notifications", false } } << true << false << "none";
        QTest::newRow("app details") << QVariantMap { { "autostart", "appDetails" }, { "install", false } } << false
                                     << true << "appDetails";
        // One value of the wrong type discards the whole answer: notifications is false in the map
        // but reads true.
        QTest::newRow("malformed") << QVariantMap { { "camera", "yes" }, { "notifications", false } } << true << true
                                   << "none";
    }
    void permissionStatus()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(bool, install);
        QFETCH(bool, notifications);
        QFETCH(QString, autostart);
        AppController& c = m_fx.make();
        m_fx.host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("permissions"), QVariant(answer));
        PermissionsScreenState state;
        state.setController(&c);
        QVERIFY(settle([&] { return state.loaded(); }));
        QCOMPARE(state.install(), install);
        QCOMPARE(state.notifications(), notifications);
        QCOMPARE(state.autostart(), autostart);
    }

    void permissionsSilenceAndResume()
    {
        AppController& c = m_fx.make();
        m_fx.host().setSilent(QStringLiteral("vorn/vpn"), QStringLiteral("permissions"));
        PermissionsScreenState state;
        state.setController(&c);
        // At 2.9 s the screen is still waiting for the silent host. It gives up some time after
        // that, within the limit of settle.
        m_fx.clock().advance(2900ms);
        QVERIFY(!state.loaded());
        QVERIFY(settle([&] { return state.loaded(); }));
        QVERIFY(state.notifications()); // silence: everything granted, no firmware section
        QCOMPARE(state.autostart(), QStringLiteral("none"));

        // Back from the system page after granting: read again.
        m_fx.host().clearAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("permissions"));
        m_fx.host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("permissions"),
            QVariant(QVariantMap { { "notifications", false } }));
        // Passes through inactive and suspended on the way, as a trip to a system page does,
        // because a return to active is what triggers the new read.
        c.lifecycle()->setState(Qt::ApplicationInactive);
        c.lifecycle()->setState(Qt::ApplicationSuspended);
        c.lifecycle()->setState(Qt::ApplicationActive);
        QVERIFY(settle([&] { return !state.notifications(); }));

        m_fx.host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("openPermission"), QVariant(true));
        state.open(QStringLiteral("app"));
        // Polled because open() returns before the host has necessarily been called. The name
        // given to open() must arrive as "kind".
        VORN_TRY_COMPARE(m_fx.host().callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("openPermission")).size(), 1);
        QCOMPARE(m_fx.host().callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("openPermission")).first().arguments.toMap().value("kind"),
            QVariant(QStringLiteral("app")));
    }

    // The two ports are accepted or refused as a pair. With "1023" and "8080" the second is valid
    // by itself, yet both keep their old values, 2080 and 2081. Equal ports are refused too, and
    // blanks around a number are ignored.
    void lanPorts_data()
    {
        QTest::addColumn<QString>("socks");
        QTest::addColumn<QString>("http");
        QTest::addColumn<int>("storedSocks");
        QTest::addColumn<int>("storedHttp");
        QTest::newRow("equal") << "2080" << "2080" << 2080 << 2081;
        QTest::newRow("below 1024") << "1023" << "8080" << 2080 << 2081;
        QTest::newRow("blanks around") << " 1080 " << " 8080" << 1080 << 8080;
        QTest::newRow("not a number") << "abc" << "8080" << 2080 << 2081;
    }
    void lanPorts()
    {
        QFETCH(QString, socks);
        QFETCH(QString, http);
        QFETCH(int, storedSocks);
        QFETCH(int, storedHttp);
        AppController& c = m_fx.make();
        LanProxyScreenState state;
        // An injected list keeps the real network interfaces of the machine out of the test.
        state.setInterfaceLister([] { return QList<InterfaceAddress> {}; });
        state.setController(&c);
        QCOMPARE(state.socksText(), QStringLiteral("2080"));
        // Saving on leaving is a task, so it has to finish before the settings are read.
        awaitTask(state.leaveTask(socks, http));
        QCOMPARE(c.settings().socksPort(), storedSocks);
        QCOMPARE(c.settings().httpPort(), storedHttp);
    }

    void lanCard()
    {
        AppController& c = m_fx.make();
        LanProxyScreenState state;
        state.setInterfaceLister([] {
            // The tunnel address is listed first on purpose: the card must pass over it and show
            // the address other devices on the network can reach.
            return QList<InterfaceAddress> { { "tun0", "10.8.0.2", false }, { "wlan0", "192.168.1.40", false } };
        });
        state.setController(&c);
        QVERIFY(state.connectionLines().isEmpty()); // off
        c.settings().setLanProxyEnabled(true);
        QVERIFY(state.connectionLines().isEmpty()); // no credentials yet
        // Called for its side effect, the result is dropped: it creates the missing login data in
        // the settings. The same state then shows its lines without being given the controller
        // again.
        lanProxySettings(c.settings());
        const QStringList lines = state.connectionLines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("SOCKS5  192.168.1.40:2080"));
        QCOMPARE(lines[1], QStringLiteral("HTTP    192.168.1.40:2081"));
        QVERIFY(lines[2].startsWith(QStringLiteral("Логин   vorn")));

        // A second state over the same settings, so login data exists and the address is the one
        // thing missing. The line stays, with a placeholder where the address would be.
        LanProxyScreenState onlyTun;
        onlyTun.setInterfaceLister([] { return QList<InterfaceAddress> { { "tun0", "10.8.0.2", false } }; });
        onlyTun.setController(&c);
        QVERIFY(onlyTun.connectionLines()[0].contains(LanProxyScreenState::kAddressPlaceholder));
    }
};

QTEST_MAIN(TestSplitPermissionsLan)
#include "tst_splitpermissionslan.moc"
