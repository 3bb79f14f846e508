// The speed test in the running application's desktop window, offscreen: at
// 1280 × 800 the gauge leaves room for the tiles, the main button and the
// note under it, with nothing to scroll to reach them.
#include "measure/screens/measurescreens.h"
#include "platform/platformflags.h"

#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

class TestSpeedTestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopWindowShowsTheButton_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1024x640") << QSize(1024, 640);
    }
    void desktopWindowShowsTheButton()
    {
        QFETCH(QSize, size);
        // Set before the window opens, since the flag takes part in choosing the layout of the
        // root view.
        PlatformFlags::setAndroid(false);
        ControllerFixture fixture;
        AppController& controller = fixture.make();
        // Declared before the window, so it collects messages from the window's loading and
        // outlives it.
        QmlMessages messages;
        AppWindow app;
        QVERIFY(app.open(controller, &fixture.clock(), fixture.host(), size));
        // The speed test is opened from the home page item, so that item has to be shown first.
        VORN_TRY_VERIFY(app.item(QStringLiteral("desktopHomePage")));
        MeasureScreens::openSpeedTest(app.item(QStringLiteral("desktopHomePage")), &controller);
        VORN_TRY_VERIFY(app.item(QStringLiteral("mainButton")));
        // The button can be found while the page is still moving; positions are measured only
        // after 500 ms of animation.
        settleAnimations(app.window(), 500);
        for (const char* name : { "mainButton", "speedNote", "speedGauge" }) {
            QQuickItem* item = app.item(QString::fromLatin1(name));
            QVERIFY(item);
            // Each item must fit whole: in the 1024 × 640 row, a bottom edge at 650 fails.
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(rect), name);
        }
        // The size is part of the name, giving each row its own shot, such as
        // speedtest-window-1024x640.
        app.shot(QStringLiteral("measure"), QStringLiteral("speedtest-window"),
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestSpeedTestWindow)
#include "tst_speedtestwindow.moc"
