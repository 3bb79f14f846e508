// A first start in the running application's window, offscreen: nothing is
// set up, so the home shows the pairing panel, which fetches a code from the
// service stand-in and shows it, on the desktop and on the TV.
#include "platform/platformflags.h"

#include "peers/appwindow.h"
#include "peers/eventwait.h"
#include "peers/pairingpeer.h"
#include "peers/qmlshots.h"
#include "subscription/subscriptionfixture.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

class TestFirstRunWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { PlatformFlags::setAndroid(false); }

    void pairingCodeShown_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("tvLayout");
        QTest::newRow("desktop") << false << QSize(1280, 800) << false;
        QTest::newRow("tv") << true << QSize(1920, 1080) << true;
    }
    void pairingCodeShown()
    {
        QFETCH(bool, tv);
        QFETCH(QSize, size);
        QFETCH(bool, tvLayout);
        SubscriptionFixture fx;
        QVERIFY2(fx.ready(), qPrintable(fx.problem()));
        PlatformFlags::setAndroid(tv);
        AppController& controller = fx.make();
        controller.setTv(tv);
        fx.standIn().pairing().startWith(QStringLiteral("482913"));
        fx.standIn().pairing().setStatus(QStringLiteral("pending"));
        QmlMessages messages;
        AppWindow app;
        QVERIFY(app.open(controller, &fx.clock(), fx.controllers().host(), size));
        QQuickItem* panel = nullptr;
        VORN_TRY_VERIFY((panel = app.item(QStringLiteral("pairingPanel"))) != nullptr);
        QObject* pairing = panel->property("pairingState").value<QObject*>();
        QVERIFY(fx.controllers().advanceUntil(
            [&] { return pairing->property("code").toString() == QStringLiteral("482913"); }, 10s, 50ms));
        QCOMPARE(panel->property("tvLayout").toBool(), tvLayout);
        // The code's first and last digits (and the command) stand inside the panel.
        const QRectF room = panel->mapRectToScene(QRectF(QPointF(), panel->size()));
        QVERIFY(QRectF(QPointF(), QSizeF(size)).contains(room));
        QStringList texts { QStringLiteral("4"), QStringLiteral("3") };
        if (tvLayout) // the TV row prints the command on a line of its own
            texts << QStringLiteral("/add 482913")
                  << QStringLiteral("или отправьте боту %1 команду").arg(pairing->property("botHandle").toString());
        for (const QString& text : std::as_const(texts)) {
            QQuickItem* shown = findShownText(panel, text);
            QVERIFY2(shown, qPrintable(text));
            const QRectF rect = shown->mapRectToScene(QRectF(QPointF(), shown->size()));
            QVERIFY2(room.contains(rect), qPrintable(text));
        }
        // Button labels take the TV type scale on the TV.
        QQuickItem* addProxy = findShownText(app.window()->contentItem(), QStringLiteral("Добавить прокси"));
        QVERIFY(addProxy);
        QCOMPARE(addProxy->property("pixelSize").toReal(), tv ? 24.0 : 16.0);
        app.shot(QStringLiteral("subscription"), QStringLiteral("firstrun-window"),
            QString::fromLatin1(QTest::currentDataTag()), 900);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestFirstRunWindow)
#include "tst_firstrunwindow.moc"
