// A connect that fails says why in the real desktop window: with the run's
// SOCKS port taken by another program, the power button ends in
// "Ошибка подключения" and the pane shows the reason under it; once the
// port is free the next press connects and the reason goes away.
#include "base/desktoppaths.h"
#include "core/vpnconnection.h"
#include "peers/appwindow.h"
#include "peers/desktoprunfixture.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

class TestConnectFailureWindow : public QObject {
    Q_OBJECT

    static QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

private Q_SLOTS:
    void busyPortReasonIsShown()
    {
        DesktopRunFixture run(QByteArray("ok"));
        const QString problem = run.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        AppController& c = run.controller();
        c.setLocations({ socksLocation(QStringLiteral("Рига"), run.socks().port()) });
        c.settings().setDesktopMode(false);

        auto taken = std::make_unique<QTcpServer>();
        QVERIFY(taken->listen(QHostAddress::LocalHost, run.paths().socksPort));

        AppWindow app;
        QVERIFY(app.open(c, &run.fixture().clock(), run.fixture().host(), QSize(1280, 800)));
        QVERIFY(!app.item(QStringLiteral("failureText")));
        app.tap(QStringLiteral("desktopPowerButton"));
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::error, 10000);
        VORN_TRY_COMPARE(textOf(app.item(QStringLiteral("phaseText"))), QStringLiteral("Ошибка подключения"));
        VORN_TRY_VERIFY(app.item(QStringLiteral("failureText")));
        const QString reason = textOf(app.item(QStringLiteral("failureText")));
        QVERIFY2(reason.startsWith(QStringLiteral("Порт SOCKS %1").arg(run.paths().socksPort))
                && reason.contains(QStringLiteral("занят другой программой")),
            qPrintable(reason));

        taken.reset();
        app.tap(QStringLiteral("desktopPowerButton"));
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::running, 15000);
        VORN_TRY_COMPARE(textOf(app.item(QStringLiteral("phaseText"))), QStringLiteral("Подключено"));
        QVERIFY(!app.item(QStringLiteral("failureText")));
        app.tap(QStringLiteral("desktopPowerButton"));
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::stopped, 10000);
    }
};

QTEST_MAIN(TestConnectFailureWindow)
#include "tst_connectfailurewindow.moc"
