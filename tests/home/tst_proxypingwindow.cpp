// The ping of the user's own proxies in the running application's desktop
// window, offscreen, with TCP chosen: the list bar's "Пинг" with no
// subscription measures them, a local proxy that answers within the first
// millisecond shows "<1 мс" (not 0 ms, not "нет ответа"), one whose port is
// closed "нет ответа"; "Пропинговать сервер" in the action sheet does the same.
#include "core/appcontroller.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include "peers/appwindow.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTcpServer>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestProxyPingWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<AppWindow> m_app;

    AppController& c() { return m_fixture->controller(); }
    QQuickItem* row(const QString& name)
    {
        return m_app->shownItem([&](QQuickItem* it) {
            return QByteArray(it->metaObject()->className()).startsWith("DesktopLocationRow")
                && it->property("name").toString() == name;
        });
    }
    // The latency shown on the row of that name.
    QString shownPing(const QString& name)
    {
        QQuickItem* target = row(name);
        QQuickItem* label = target ? findItem(target, QStringLiteral("rowPing")) : nullptr;
        return label ? label->property("text").toString() : QString();
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<ControllerFixture>(); }
    void cleanup()
    {
        m_app.reset();
        m_fixture.reset();
    }

    void listBarAndSheet()
    {
        PlatformFlags::setAndroid(false);
        m_fixture->make();
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        c().settings().setPingMethod(QStringLiteral("tcp"));
        awaitTask(c().addProxies({ QStringLiteral("socks5://127.0.0.1:%1#Местный").arg(proxy.serverPort()),
            QStringLiteral("socks5://127.0.0.1:%1#Закрытый").arg(closedPort) }));
        QVERIFY(c().locations().isEmpty());
        QmlMessages messages;
        m_app = std::make_unique<AppWindow>();
        QVERIFY(m_app->open(c(), &m_fixture->clock(), m_fixture->host(), QSize(1280, 800)));
        settleAnimations(m_app->window(), 600);
        VORN_TRY_VERIFY(row(QStringLiteral("Местный")));
        QCOMPARE(shownPing(QStringLiteral("Местный")), QStringLiteral("—"));

        m_app->tap(QStringLiteral("pingButton"));
        QVERIFY(
            m_fixture->advanceUntil([&] { return c().pings().size() == 2 && c().pinging().isEmpty(); }, 30s, 100ms));
        const std::optional<int> local = c().pings().value(QStringLiteral("Местный"));
        QVERIFY(local && *local >= 0);
        const QString expected = *local < 1 ? QStringLiteral("<1 мс") : QString::number(*local) + QStringLiteral(" мс");
        VORN_TRY_COMPARE(shownPing(QStringLiteral("Местный")), expected);
        VORN_TRY_COMPARE(shownPing(QStringLiteral("Закрытый")), QStringLiteral("нет ответа"));
        QVERIFY(proxy.hasPendingConnections() || proxy.waitForNewConnection(1000));
        m_app->shot(QStringLiteral("home"), QStringLiteral("proxyping"), QStringLiteral("tcp"));

        // "Пропинговать сервер" measures the one location again.
        c().pingsRef().clear();
        m_app->press(row(QStringLiteral("Закрытый")), Qt::RightButton);
        VORN_TRY_VERIFY(m_app->item(QStringLiteral("locationActionsSheet")));
        m_app->tap(QStringLiteral("action_ping"));
        QVERIFY(m_fixture->advanceUntil([&] { return c().pings().contains(QStringLiteral("Закрытый")); }, 30s, 100ms));
        VORN_TRY_COMPARE(shownPing(QStringLiteral("Закрытый")), QStringLiteral("нет ответа"));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestProxyPingWindow)
#include "tst_proxypingwindow.moc"
