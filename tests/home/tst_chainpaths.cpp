// A location of each kind (subscription, user proxy, chain) on every path
// where the user picks or measures one by name: the phone picker's tap, the
// TV list's select, the speed test and the services check opened from the
// action sheet, and "Выбрать" on a services card. What ends up selected or
// measured is that location, and what is stored is under its name.
#include "base/locations.h"
#include "look/locationdisplay.h"
#include "home/locationpicker.h"
#include "home/tvhome.h"
#include "measure/engine/servicescheck.h"
#include "measure/screens/servicescheckstate.h"
#include "measure/screens/speedtestengine.h"
#include "measure/screens/speedtesthistory.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/measurefixture.h"
#include "peers/speedtestpeer.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

// The certificate authority and the proxy server are shared by all rows, while each row builds its
// own controller and so starts with nothing selected.
class TestChainPaths : public QObject {
    Q_OBJECT

    TestAuthority m_authority;
    // Stands behind every location of every row. Its connection count grows from row to row, so a
    // test can only compare it with an earlier reading.
    MicrosocksPeer m_socks;

private Q_SLOTS:
    // Runs once before the rows, and a failure here keeps them all from running. The authority is
    // trusted for the whole process so that the speed test's peer, which is built on it, is
    // accepted.
    void initTestCase()
    {
        QVERIFY2(m_authority.isReady(), qPrintable(m_authority.problem()));
        m_authority.trustForProcess();
        QVERIFY(m_socks.start(kSocksUser, kSocksPassword));
    }

    // Three kinds by five paths give 15 rows, with names such as "chain, tv select", by which a
    // single row can be run.
    void eachKindOnEachPath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        for (const char* kind : { "subscription", "proxy", "chain" })
            for (const char* path : { "picker tap", "tv select", "speed test", "services check", "services choose" })
                QTest::addRow("%s, %s", kind, path) << QString::fromLatin1(kind) << QString::fromLatin1(path);
    }
    void eachKindOnEachPath()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        MeasureController real;
        AppController& c = *real.controller;
        // The part after # repeats the name given to the proxy location below, so the link and the
        // location agree on it.
        const QString proxyLink = QStringLiteral("socks5://%1:%2@127.0.0.1:%3#Мой прокси")
                                      .arg(kSocksUser, kSocksPassword)
                                      .arg(m_socks.port());
        c.setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), m_socks.port()),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), m_socks.port()) });
        c.setProxyLocations({ socksLocation(QStringLiteral("Мой прокси"), m_socks.port(), proxyLink) });
        // Saved after the locations are set, since the chain is built from the first two of them.
        const Location chain = awaitTask(c.saveChain(c.locations()[0], c.locations()[1]));
        // The first subscription location is the fallback selection, so the
        // subscription row picks the second one to see a change.
        const Location target = kind == u"subscription" ? c.locations()[1]
            : kind == u"proxy"                          ? c.proxyLocations()[0]
                                                        : chain;
        QCOMPARE(c.selectedLocation()->name(), c.locations()[0].name());
        // Reads the stored id, not selectedLocation(), which falls back to the first location when
        // nothing is stored. Only the stored id tells "nothing chosen" from "the first one
        // chosen".
        const auto selected = [&] { return c.settings().selectedLocationId(); };
        const std::optional<QString> wanted = target.name();

        if (path == u"picker tap") {
            LocationPickerState picker;
            picker.setController(&c);
            QVERIFY(picker.tap(target.name()));
            // Retried, because the choice may be stored only after tap() has returned.
            VORN_TRY_COMPARE(selected(), wanted);
        } else if (path == u"tv select") {
            TvHomeState tv;
            tv.setController(&c);
            tv.select(target.name());
            VORN_TRY_COMPARE(selected(), wanted);
        } else if (path == u"speed test") {
            SpeedTestPeer peer(m_authority);
            // With this path missing on the peer, the run must still end in the done phase and
            // show no toast.
            peer.setMissing(QStringLiteral("/download"));
            SpeedTestScreenState state;
            state.setController(&c);
            state.setLocationName(target.name());
            // Points the test at the local peer, which has to happen before runTest().
            state.origins() = { peer.origin(), QStringLiteral("localhost"), peer.port() };
            // Download and upload are limited to 800 ms each.
            state.limits().download = 800ms;
            state.limits().upload = 800ms;
            state.setHaptics([](bool) {});
            QStringList toasts;
            state.setToast([&](const QString& text) { toasts.append(text); });
            QCOMPARE(state.location()->name(), target.name());
            QCOMPARE(state.pillText(), locationRowTitle(target) + QStringLiteral(" · без включения VPN"));
            // Taken just before the run, because earlier rows may already have raised the count.
            const int before = m_socks.connections();
            awaitTask(state.runTest());
            // Compared as a list, so that a failure prints the text of the toast.
            QCOMPARE(toasts, QStringList());
            QCOMPARE(state.phase(), SpeedTestScreenState::Phase::done);
            QVERIFY(m_socks.connections() > before); // measured through the location's proxy
            // Loaded from the store and not from the screen's state, which shows that the record
            // was saved. It keeps the plain name as its id and the row title for display.
            const auto records = loadSpeedTestHistory(real.store());
            QCOMPARE(records.size(), 1);
            QCOMPARE(records.first().serverId, wanted);
            QCOMPARE(records.first().serverName, locationRowTitle(target));
            QVERIFY(!selected()); // measuring selects nothing
        } else {
            ServiceCheckStore store;
            store.setClock(&real.clock);
            QList<Location> checked;
            // Takes the place of the real check: it notes the location it was given and reports
            // every service as working, so no network is needed. The arguments are taken by value,
            // which keeps them alive in the coroutine's own frame.
            store.setCheckLocation([&](Location location, QList<ServiceDefinition> services,
                                       ServicesChecker::Report report) -> QCoro::Task<> {
                checked.append(location);
                for (const ServiceDefinition& service : services)
                    report(service, ServiceResult { ServiceVerdict::works, 10, {} });
                // With no co_await in the body, this is what makes the lambda a coroutine that
                // returns a task.
                co_return;
            });
            ServicesCheckScreenState state;
            state.setStore(&store);
            state.setController(&c);
            state.setToast([](const QString&) {});
            if (path == u"services check") {
                // A location's name puts the screen in its single-location view: opened() then
                // starts the check by itself, and there is one card.
                state.setLocationName(target.name());
                QCOMPARE(state.singleButton(), QStringLiteral("Проверить «") + locationRowTitle(target) + "»");
                state.opened();
                VORN_TRY_COMPARE(checked.size(), 1);
                QCOMPARE(checked.first().name(), target.name());
                // The config is compared too, since a matching name alone would not show that the
                // right server was checked.
                QVERIFY(checked.first().config() == target.config());
                // Results are kept under the location's name. The second part waits for the run to
                // finish, as results can be there before it does.
                VORN_TRY_VERIFY(store.hasResults(target.name()) && !store.isRunning());
                const QVariantList cards = state.cards();
                QCOMPARE(cards.size(), 1);
                QCOMPARE(cards.first().toMap().value("name").toString(), target.name());
                QVERIFY(!selected());
            } else {
                // The all-locations view after a whole check: the target's card.
                state.runCheck(true);
                // The whole check covers every kind: the two subscription locations, the proxy and
                // the chain.
                VORN_TRY_VERIFY(checked.size() == c.allLocations().size() && !store.isRunning());
                const QVariantList cards = state.cards();
                // Found by name, so the test does not depend on the order of the cards.
                const auto card = std::find_if(cards.cbegin(), cards.cend(),
                    [&](const QVariant& v) { return v.toMap().value("name").toString() == target.name(); });
                QVERIFY(card != cards.cend());
                QVERIFY(card->toMap().value("canChoose").toBool());
                // Passes the name the card carries, not the target's own, so the value handed to
                // the interface is shown to lead back to the location.
                state.chooseLocation(card->toMap().value("name").toString());
                VORN_TRY_COMPARE(selected(), wanted);
                // Makes sure that the loop below has cards to look at, as it would pass on an
                // empty list.
                VORN_TRY_VERIFY(!state.cards().isEmpty());
                // After the choice only the chosen card loses its button. With four cards, one has
                // canChoose false and three have it true.
                for (const QVariant& v : state.cards())
                    QCOMPARE(v.toMap().value("canChoose").toBool(), v.toMap().value("name") != target.name());
            }
        }
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestChainPaths)
#include "tst_chainpaths.moc"
