/*
 * Runs RootLinks against a fake host and checks which VPN commands come out of starting links and
 * shortcuts. makeAndroid builds a controller with a selected location and a RootLinks over the
 * same host; a test then sets answers on the links channel, runs initState and counts the start
 * and stop calls recorded on the VPN channel. The fixture, the links and the counters are members,
 * so cleanup resets them between tests. The argument filter deepLinksIn is tested on its own,
 * without a controller.
 */
#include "core/appcontroller.h"
#include "core/rootlinks.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"
#include "core/vpnconnection.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "platform/platformflags.h"

#include <QTest>

using namespace vorn;
using vorn::test::awaitTask;

namespace {

const QString kLinks = QStringLiteral("vorn/links");
const QString kVpn = QStringLiteral("vorn/vpn");

// A report with the status key alone; the connection then holds no server, check or error.
QVariantMap status(const QString& word)
{
    return { { QStringLiteral("status"), word } };
}

} // namespace

// The phone's starting link and shortcut, and those the host passes on.
class TestRootLinks : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ControllerFixture> m_fixture;
    std::unique_ptr<RootLinks> m_links;
    QStringList m_toasts;
    int m_firstTab = 0;

    AppController& makeAndroid()
    {
        // Set before the fixture exists, because the connection looks at the flag when it is built
        // and would otherwise not listen to the host.
        PlatformFlags::setAndroid(true);
        m_fixture = std::make_unique<test::ControllerFixture>();
        AppController& c = m_fixture->make();
        // Permission is granted and both commands succeed, so the counts depend only on what the
        // links asked for.
        m_fixture->host().setAnswer(kVpn, QStringLiteral("prepare"), QVariant(true));
        m_fixture->host().setAnswer(kVpn, QStringLiteral("start"), QVariant(true));
        m_fixture->host().setAnswer(kVpn, QStringLiteral("stop"), QVariant());
        c.setLocations({ test::socksLocation(QStringLiteral("Германия")) });
        // The name has to match the one location in the list, or a connect would have no server to
        // start.
        c.settings().setSelectedLocation(QStringLiteral("Германия"));
        m_links = std::make_unique<RootLinks>(c, m_fixture->host(),
            RootLinks::Ui { [this](const QString& t) { m_toasts << t; }, [this] { ++m_firstTab; } });
        return c;
    }
    // The cast gives the same int type as the expected counts in the data table.
    int hostCalls(const QString& method) { return int(m_fixture->host().callsTo(kVpn, method).size()); }

private Q_SLOTS:
    void cleanup()
    {
        // The links were built from the fixture's controller and host, so they go first.
        m_links.reset();
        m_fixture.reset();
        m_toasts.clear();
        m_firstTab = 0;
        PlatformFlags::setAndroid(false);
    }

    void deepLinksAmongArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("layout option only") << QStringList { "--tv" } << QStringList();
        QTest::newRow("a link after an option") << QStringList { "--tv", "vorn://add?url=https%3A%2F%2Fa.example%2Fs" }
                                                << QStringList { "vorn://add?url=https%3A%2F%2Fa.example%2Fs" };
        QTest::newRow("two links, in order")
            << QStringList { "vorn://b", "x", "vorn://a" } << QStringList { "vorn://b", "vorn://a" };
        QTest::newRow("other schemes") << QStringList { "https://a.example/sub/1", "VORN://a" } << QStringList();
    }
    void deepLinksAmongArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, links);
        QCOMPARE(deepLinksIn(arguments), links);
    }

    void nullStartingAnswersDoNothing()
    {
        makeAndroid();
        m_fixture->host().setAnswer(kLinks, QStringLiteral("initial"), QVariant());
        m_fixture->host().setAnswer(kLinks, QStringLiteral("initialShortcut"), QVariant());
        m_links->initState();
        // initState returns before its questions are asked. Without this wait the two checks below
        // could pass simply because nothing had run yet.
        VORN_TRY_COMPARE(m_fixture->host().callsTo(kLinks, QStringLiteral("initialShortcut")).size(), 1);
        QVERIFY(m_toasts.isEmpty());
        QCOMPARE(hostCalls(QStringLiteral("start")), 0);
    }

    // No status is applied first, so the connection is still in its initial stopped state and
    // connect leads to one start.
    void startingShortcutConnects()
    {
        makeAndroid();
        m_fixture->host().setAnswer(kLinks, QStringLiteral("initial"), QVariant());
        m_fixture->host().setAnswer(kLinks, QStringLiteral("initialShortcut"), QStringLiteral("connect"));
        m_links->initState();
        VORN_TRY_COMPARE(hostCalls(QStringLiteral("start")), 1);
    }

    // A shortcut acts only where it changes something: connect while starting and disconnect while
    // stopped both leave the counts at 0.
    void shortcuts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<int>("starts");
        QTest::addColumn<int>("stops");
        QTest::newRow("connect while stopped") << "stopped"
                                               << "connect" << 1 << 0;
        QTest::newRow("connect while starting") << "starting"
                                                << "connect" << 0 << 0;
        QTest::newRow("disconnect while stopped") << "stopped"
                                                  << "disconnect" << 0 << 0;
        QTest::newRow("disconnect while running") << "running"
                                                  << "disconnect" << 0 << 1;
        QTest::newRow("unknown name") << "running"
                                      << "reboot" << 0 << 0;
    }

    void shortcuts()
    {
        QFETCH(QString, state);
        QFETCH(QString, shortcut);
        QFETCH(int, starts);
        QFETCH(int, stops);
        AppController& c = makeAndroid();
        // Applied before the shortcut arrives, since the state decides whether it leads to a call.
        c.vpn()->applyStatus(status(state));
        m_links->initState();
        // The handler has finished when awaitTask returns, so the counts are compared at once
        // instead of polled.
        awaitTask(m_fixture->host().callApplication(kLinks, QStringLiteral("shortcut"), shortcut));
        QCOMPARE(hostCalls(QStringLiteral("start")), starts);
        QCOMPARE(hostCalls(QStringLiteral("stop")), stops);
    }

    void desktopInstallsNothing()
    {
        PlatformFlags::setAndroid(false);
        m_fixture = std::make_unique<test::ControllerFixture>();
        AppController& c = m_fixture->make();
        // A local object with empty callbacks is enough, as no toast or tab change is expected
        // here; it is gone before cleanup drops the fixture.
        RootLinks links(c, m_fixture->host(), {});
        links.initState();
        QVERIFY(!m_fixture->host().methodChannel(kLinks)->hasMethodCallHandler());
        QVERIFY(m_fixture->host().callsTo(kLinks, QStringLiteral("initial")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRootLinks)
#include "tst_rootlinks.moc"
