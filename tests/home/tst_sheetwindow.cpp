// Sheets as the running application's window shows them, offscreen: inside
// the sheet frame the presenter gives them, over the dimmed home, on the
// phone (across the width, at the bottom) and on the desktop (centred at the
// bottom, at most 560 wide).
#include "platform/platformflags.h"

#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

// Each row opens a whole application window, brings up one sheet and compares the sheet's place in
// the scene with the window's edges.
class TestSheetWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The platform flag is shared by the whole process; cleanup() also runs after a failed row, so
    // a phone row cannot leave it set for the next.
    void cleanup() { PlatformFlags::setAndroid(false); }

    void sheetInItsFrame_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("dark");
        // The phone rows differ only in the theme; the desktop row brings up another sheet, by
        // another way.
        QTest::newRow("phone-picker") << true << QSize(412, 915) << "locationPickerSheet" << false;
        QTest::newRow("phone-picker-dark") << true << QSize(412, 915) << "locationPickerSheet" << true;
        QTest::newRow("desktop-addproxy") << false << QSize(1280, 800) << "addProxySheet" << false;
    }
    void sheetInItsFrame()
    {
        QFETCH(bool, phone);
        QFETCH(QSize, size);
        QFETCH(QString, sheet);
        QFETCH(bool, dark);
        // Set before the controller and the window are made, so that both come up for the chosen
        // platform.
        PlatformFlags::setAndroid(phone);
        ControllerFixture fixture;
        AppController& controller = fixture.make();
        controller.settings().setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        controller.setLocations({ socksLocation(flaggedName("DE", QStringLiteral("Франкфурт")), 1081),
            socksLocation(flaggedName("FI", QStringLiteral("Хельсинки")), 1082),
            socksLocation(flaggedName("NL", QStringLiteral("Амстердам")), 1083) });
        QmlMessages messages;
        AppWindow app;
        QVERIFY(app.open(controller, &fixture.clock(), fixture.host(), size));
        if (phone) {
            VORN_TRY_VERIFY(app.item(QStringLiteral("locationCard")));
            // The card has to be at rest, or the tap could miss it.
            settleAnimations(app.window(), 400);
            app.tap(QStringLiteral("locationCard"));
        } else {
            QQuickItem* home = nullptr;
            // The macro repeats the expression until it holds, so the assignment inside it looks
            // the page up anew each time and leaves the found item in home.
            VORN_TRY_VERIFY((home = app.item(QStringLiteral("desktopHomePage"))) != nullptr);
            QMetaObject::invokeMethod(home, "addProxy");
        }
        VORN_TRY_VERIFY(app.item(sheet));
        // The sheet moves in; its place is measured only after it has come to rest.
        settleAnimations(app.window(), 600);
        QQuickItem* body = app.item(sheet);
        const QRectF window { QPointF(), QSizeF(size) };
        // Scene coordinates start at the window's top left corner, so this rectangle compares
        // directly with the window's.
        const QRectF bodyRect = body->mapRectToScene(QRectF(QPointF(), body->size()));
        QVERIFY2(window.contains(bodyRect),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(bodyRect.x())
                           .arg(bodyRect.y())
                           .arg(bodyRect.width())
                           .arg(bodyRect.height())));
        // At the bottom: across the phone, centred and at most 560 wide on the desktop.
        QVERIFY(bodyRect.bottom() >= size.height() - 40);
        // On the desktop, 1280 wide, the centre must be within a pixel of 640; a sheet of the full
        // 560 would reach from 360 to 920.
        if (phone)
            QCOMPARE(bodyRect.width(), double(size.width()));
        else
            QVERIFY(bodyRect.width() <= 560 && std::abs(bodyRect.center().x() - size.width() / 2.0) < 1);
        app.shot(
            QStringLiteral("home"), QStringLiteral("sheet-window"), QString::fromLatin1(QTest::currentDataTag()), 600);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestSheetWindow)
#include "tst_sheetwindow.moc"
