// The main road in a real window: from the empty page a user adds a local
// SOCKS5 proxy (microsocks with a login) through the sheet, picks it,
// presses the power button in proxy mode, and the stand-in core carries a
// request through the window's proxy port to a local HTTP server; pressing
// again stops the core.
#include "base/desktoppaths.h"
#include "home/desktophomepage.h"
#include "home/desktoplocationlist.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "peers/eventwait.h"

#include "peers/desktoprunfixture.h"
#include "peers/qmlshots.h"
#include "store/settingsstore.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestDesktopHomeEndToEnd : public QObject {
    Q_OBJECT

    static void click(QQuickWindow* window, QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(
            window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    static bool portAccepts(quint16 port)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(500);
    }

private Q_SLOTS:
    void addPickConnectStop()
    {
        DesktopRunFixture run(QByteArray(64 * 1024, 'v'));
        const QString problem = run.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        AppController& c = run.controller();
        MicrosocksPeer& socks = run.socks();
        HttpTarget& target = run.target();
        const DesktopPaths& paths = run.paths();
        c.settings().setDesktopMode(false); // proxy mode

        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        QmlMessages messages;
        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nDesktopHomePage { animated: false }", QSize(1280, 800),
            { { QStringLiteral("controller"), QVariant::fromValue(&c) } }));
        QQuickWindow* window = scene.window();
        QVERIFY(findItem(scene.root(), "homeEmpty")->isVisible());

        // The sheet from the empty state.
        click(window, findItem(scene.root(), "emptyAddProxy"));
        VORN_TRY_COMPARE(SheetPresenter::of(engine)->openCount(), 1);
        QQuickItem* sheet = nullptr;
        VORN_TRY_VERIFY((sheet = findItem(window->contentItem(), "addProxySheet")));
        VORN_TRY_VERIFY(sheet->property("height").toDouble() > 100);
        const QString link
            = QStringLiteral("socks5://%1:%2@127.0.0.1:%3#Локальный").arg(kSocksUser, kSocksPassword).arg(socks.port());
        QQuickItem* field = findItem(sheet, "linkField");
        QTest::qWait(300); // the sheet has come in
        click(window, field);
        for (const QChar ch : link) // typed as the user would
            QTest::sendKeyEvent(QTest::KeyAction::Click, window, Qt::Key_unknown, QString(ch), {});
        QCOMPARE(field->property("text").toString(), link);
        click(window, findItem(sheet, "addButton"));
        VORN_TRY_COMPARE(SheetPresenter::of(engine)->openCount(), 0);
        VORN_TRY_COMPARE(ToastHost::of(engine)->message(), QStringLiteral("Прокси добавлен"));
        QCOMPARE(c.settings().proxies(), QStringList { link });
        VORN_TRY_VERIFY(findItem(scene.root(), "homeMain")->isVisible());

        // Pick it in the list.
        auto* list = findItem(scene.root(), "desktopLocationList");
        auto* model = list->property("model").value<DesktopLocationListModel*>();
        QCOMPARE(model->rowCount(), 1);
        auto* view = list->property("view").value<QQuickItem*>();
        QTest::qWait(600); // the row's entrance
        QTest::mouseClick(window, Qt::LeftButton, {}, view->mapToScene(QPointF(view->width() / 2, 30)).toPoint());
        const QString name = c.proxyLocations().first().name();
        VORN_TRY_COMPARE(c.settings().selectedLocationId(), std::optional<QString>(name));

        // Power on: the core runs and carries traffic through the proxy port.
        click(window, findItem(scene.root(), "desktopPowerButton"));
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::running, 15000);
        QCOMPARE(c.vpn()->serverId(), std::optional<QString>(name));
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), paths.httpPort));
        // A name, so that the direct rule for private addresses does not apply.
        const QUrl page(QStringLiteral("http://localhost:%1/page").arg(target.port()));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        VORN_TRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll().size(), 64 * 1024);
        VORN_TRY_VERIFY(socks.connections() >= 1); // through the user's proxy, not direct
        scene.shot(QStringLiteral("desktophome"), QStringLiteral("endtoend-connected"), 500);

        // Power off: the core is gone with its port.
        click(window, findItem(scene.root(), "desktopPowerButton"));
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::stopped, 10000);
        VORN_TRY_VERIFY_WITH_TIMEOUT(!portAccepts(paths.httpPort), 5000);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestDesktopHomeEndToEnd)
#include "tst_desktophomeendtoend.moc"
