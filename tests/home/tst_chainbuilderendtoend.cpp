// A chain made, changed and deleted on the builder's page, carrying traffic
// through the stand-in core: three microsocks servers with a login stand for
// the locations; the chain's traffic passes through its entry and then its
// exit, the change reconnects through the new exit, and deleting the
// selected chain stops the tunnel.
#include "base/desktoppaths.h"
#include "core/vpnconnection.h"
#include "home/chainbuilder.h"
#include "look/sheetpresenter.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/desktoppathsfixture.h"
#include "peers/localpeers.h"
#include "peers/qmlshots.h"
#include "peers/standincore.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// The root item the scene loads. The empty Item at the bottom of the stack counts as depth 1, so a
// pushed builder page makes depth 2, and the test reads depth 1 as "the page has closed". An empty
// name passed to open() gives the page for a new chain, a chain's name the page that edits it.
const QByteArray kStacked = "import QtQuick\nimport QtQuick.Controls\nimport Vorn.Home\n"
                            "Item {\n"
                            "  property var controller\n"
                            "  readonly property alias stack: stack\n"
                            "  function open(name) {\n"
                            "    stack.push(\"qrc:/qt/qml/Vorn/Home/ChainBuilderScreen.qml\",\n"
                            "      { controller: controller, editingName: name })\n"
                            "  }\n"
                            "  function back() { stack.pop() }\n"
                            "  StackView { id: stack; anchors.fill: parent; initialItem: Item {} }\n"
                            "}";

} // namespace

// Members go in reverse order of declaration, so the scene is destroyed before its engine and both
// before the fixture with the controller. This order also covers a failed check, which returns
// from the test before the resets at its end.
class TestChainBuilderEndToEnd : public QObject {
    Q_OBJECT

    ControllerFixture m_fixture;
    // The core driver runs on this clock, while the test steps the page's delays through the
    // fixture's clock, so advance() does not move the driver's time.
    SystemClock m_systemClock;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;

    AppController& c() { return m_fixture.controller(); }
    QQuickItem* find(const QString& name) { return findItem(m_scene->window()->contentItem(), name); }
    QQuickItem* stack() { return m_scene->root()->property("stack").value<QQuickItem*>(); }
    // Looked up afresh at each call, because every opening pushes a new page with its own state.
    // Null means that no page is in the tree, which the test uses to see that it has gone.
    ChainBuilderState* builder()
    {
        QQuickItem* screen = find(QStringLiteral("chainBuilderScreen"));
        return screen ? screen->property("state").value<ChainBuilderState*>() : nullptr;
    }
    // A failed QVERIFY returns only from this helper, so a missing item marks the test failed but
    // the caller runs on. The click lands on the item's centre in window coordinates: a 200 by 40
    // item at (100, 60) is clicked at (200, 80).
    void click(QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // The page pushed and come in.
    void openPage(const QString& editing)
    {
        // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
        // name has to be passed as one for the call to match.
        QMetaObject::invokeMethod(m_scene->root(), "open", Q_ARG(QVariant, editing));
        VORN_TRY_VERIFY(builder());
        // The stack view is busy while its transition runs, and a click aimed at a moving page
        // could miss its target.
        VORN_SETTLE_VERIFY(m_scene->window(), !stack()->property("busy").toBool());
        settleAnimations(m_scene->window(), 1200); // the entrance
    }
    // Picks one server for a card, given the card's object name and the location's name, which
    // also ends the tile's object name.
    void pick(const char* card, const QString& server)
    {
        click(find(QString::fromLatin1(card)));
        QQuickItem* tile = nullptr;
        // The assignment sits inside the condition because the macro evaluates it again on each
        // try, so the tile is set once the sheet has built it.
        VORN_TRY_VERIFY((tile = find(QStringLiteral("pickerTile_") + server)));
        settleAnimations(m_scene->window(), 420);
        click(tile);
        // The sheet has to be gone before the caller's next click, which it would otherwise take.
        VORN_SETTLE_VERIFY(m_scene->window(), !find(QStringLiteral("chainServerPicker")));
    }
    // A page through the window's HTTP proxy port.
    bool fetchThrough(quint16 port, const HttpTarget& target)
    {
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        // A name, so that the direct rule for private addresses does not apply.
        const QUrl page(QStringLiteral("http://localhost:%1/page").arg(target.port()));
        // Declared after the network manager, so the reply is destroyed first.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return false;
        // Comparing the body as well as the error shows that the page came from this target and
        // not from something else answering on the port.
        return reply->error() == QNetworkReply::NoError && reply->readAll() == target.body();
    }

private Q_SLOTS:
    void makeChangeDelete()
    {
        QVERIFY2(QFileInfo(coreExecutablePath()).isExecutable(), "the stand-in core is not built");
        // One server for each location keeps the connection counts apart, so they tell which way
        // the traffic went.
        MicrosocksPeer entry, exit, other;
        QVERIFY(entry.start(kSocksUser, kSocksPassword));
        QVERIFY(exit.start(kSocksUser, kSocksPassword));
        QVERIFY(other.start(kSocksUser, kSocksPassword));
        StatusServer check(&m_fixture.clock());
        QVERIFY(check.start());
        HttpTarget target;
        QVERIFY(target.start());

        QTemporaryDir dir(QStringLiteral("/tmp/vc-XXXXXX"));
        DesktopPaths paths = desktopPathsUnder(dir.path());
        paths.resourcesDir = QFileInfo(coreExecutablePath()).absolutePath();
        // The ports are set before the paths go to the driver, and fetchThrough() later uses the
        // same HTTP port.
        useFreeProxyPorts(paths);

        AppController& controller = m_fixture.make();
        controller.setConnectivityCheckUrl(check.url());
        controller.vpn()->setDesktopDriver(makeDesktopCoreDriver(*controller.vpn(), &m_systemClock, paths));
        controller.settings().setDesktopMode(false); // proxy mode
        const QString entryName = QStringLiteral("🇩🇪 Вход");
        const QString exitName = QStringLiteral("🇫🇮 Выход");
        const QString otherName = QStringLiteral("🇳🇱 Другой выход");
        controller.setLocations({ socksLocation(entryName, entry.port()), socksLocation(exitName, exit.port()),
            socksLocation(otherName, other.port()) });

        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
        // Created before the scene loads, so that messages from loading are collected too. The
        // list has to be empty at the end.
        QmlMessages messages;
        QVERIFY(m_scene->load(kStacked, QSize(1280, 800), { { "controller", QVariant::fromValue(&c()) } }));

        // Made on the page, then chosen and connected.
        openPage(QString());
        pick("entryCard", entryName);
        pick("exitCard", exitName);
        click(find(QStringLiteral("createChainPress")));
        VORN_TRY_VERIFY(builder()->successRunning());
        m_fixture.clock().advance(1500ms);
        VORN_TRY_VERIFY(!builder()->saving());
        QCOMPARE(c().chainLocations().size(), 1);
        const Location chain = c().chainLocations().constFirst();
        awaitTask(c().selectLocation(chain));
        awaitTask(c().connect());
        VORN_TRY_COMPARE_WITH_TIMEOUT(c().vpn()->status(), VpnStatus::running, 15000);
        // The tunnel's server id is the location's name, here the chain's.
        QCOMPARE(c().vpn()->serverId(), std::optional<QString>(chain.name()));
        QVERIFY(fetchThrough(paths.httpPort, target));
        VORN_TRY_VERIFY(entry.connections() >= 1);
        VORN_TRY_VERIFY(exit.connections() >= 1);
        // Zero here is what gives the later check its meaning: a connection to this server can
        // then come only from the changed chain.
        QCOMPARE(other.connections(), 0);

        // Changed on its own page: the page closes and the tunnel comes back
        // up on the changed chain, through the other exit.
        QMetaObject::invokeMethod(m_scene->root(), "back");
        // Without this wait builder() could still find the old page, and openPage() would take it
        // for the new one.
        VORN_TRY_VERIFY(!builder());
        openPage(chain.name());
        pick("exitCard", otherName);
        click(find(QStringLiteral("createChainPress")));
        VORN_TRY_VERIFY(builder()->successRunning());
        m_fixture.clock().advance(1500ms);
        // An edited chain's page pops itself, so from here builder() is null and must not be
        // dereferenced.
        VORN_TRY_COMPARE(stack()->property("depth").toInt(), 1);
        // Read back from the controller, since the name is the chain's id and the change may have
        // given it a new one. The selection has to have moved to it.
        const QString changed = c().chainLocations().constFirst().name();
        QCOMPARE(c().settings().selectedLocationId(), std::optional<QString>(changed));
        // Both parts are checked together, because "running" alone could still describe the tunnel
        // of the old chain.
        VORN_TRY_VERIFY_WITH_TIMEOUT(
            c().vpn()->status() == VpnStatus::running && c().vpn()->serverId() == changed, 20000);
        QVERIFY(fetchThrough(paths.httpPort, target));
        VORN_TRY_VERIFY(other.connections() >= 1);

        // Deleted from the list: the selected chain's tunnel stops first.
        openPage(QString());
        QQuickItem* item = find(QStringLiteral("chainItem_") + changed);
        QVERIFY(item);
        // Searched for inside the chain's own item, so that the button pressed belongs to that
        // chain.
        click(findItem(item, QStringLiteral("deleteChain")));
        m_fixture.clock().advance(320ms);
        VORN_TRY_VERIFY_WITH_TIMEOUT(c().chainLocations().isEmpty(), 10000);
        // Compared once, without retrying: by the time the chain has left the list, the tunnel
        // must already have stopped.
        QCOMPARE(c().vpn()->status(), VpnStatus::stopped);
        QVERIFY(c().settings().chains().isEmpty());
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
        // The scene's items live in the engine, so the scene goes first. Both go while the servers
        // and the temporary directory still exist.
        m_scene.reset();
        m_engine.reset();
    }
};

QTEST_MAIN(TestChainBuilderEndToEnd)
#include "tst_chainbuilderendtoend.moc"
