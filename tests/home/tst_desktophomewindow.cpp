// The desktop home in the running application's window, offscreen: the sort
// menu opens as a card of its own over the list rows, its entries inside it;
// a hovered button's tooltip is the theme's inverse-surface box.
#include "look/theme.h"
#include "platform/platformflags.h"

#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

// Each test sets the desktop flag first, then makes a controller and opens a window on it. The
// fixture is declared before the window and therefore outlives it, which matters because the
// window uses the fixture's controller, clock and host.
class TestDesktopHomeWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortMenuHasItsCard()
    {
        PlatformFlags::setAndroid(false);
        ControllerFixture fixture;
        AppController& controller = fixture.make();
        controller.setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), 1082), socksLocation(QStringLiteral("🇳🇱 Амстердам"), 1083) });
        QmlMessages messages;
        AppWindow app;
        QVERIFY(app.open(controller, &fixture.clock(), fixture.host(), QSize(1280, 800)));
        VORN_TRY_VERIFY(app.item(QStringLiteral("sortButton")));
        app.tap(QStringLiteral("sortButton"));
        VORN_TRY_VERIFY(app.item(QStringLiteral("sortEntry_name")));
        // The geometry is measured below, so the opening animation has to be over; a card still
        // growing could seem not to hold its entries.
        settleAnimations(app.window(), 300);
        QQuickItem* background = app.item(QStringLiteral("sortMenuCard"));
        QVERIFY(background);
        // The card and its entries have their own local coordinates, so both are mapped to the
        // scene before they are compared.
        const QRectF card = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
        // No speed has been measured in this fixture, so the menu offers three orders and has no
        // speed entry. The name passed to QVERIFY2 tells which entry failed.
        for (const char* name : { "sortEntry_none", "sortEntry_ping", "sortEntry_name" }) {
            QQuickItem* entry = app.item(QString::fromLatin1(name));
            QVERIFY2(entry, name);
            QVERIFY2(card.contains(entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()))), name);
        }
        app.shot(QStringLiteral("home"), QStringLiteral("desktophome-window"), QStringLiteral("sort-menu"));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    void toolTipTakesTheTheme()
    {
        PlatformFlags::setAndroid(false);
        ControllerFixture fixture;
        AppController& controller = fixture.make();
        controller.setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081) });
        QmlMessages messages;
        AppWindow app;
        QVERIFY(app.open(controller, &fixture.clock(), fixture.host(), QSize(1280, 800)));
        VORN_TRY_VERIFY(app.item(QStringLiteral("paneSettings")));
        QQuickItem* button = app.item(QStringLiteral("paneSettings"));
        // The pointer is first parked near the corner, so that the second move really enters the
        // button and raises its hover state. The point (22, 22) is in the button's own
        // coordinates.
        QTest::mouseMove(app.window(), QPoint(2, 2));
        QTest::mouseMove(app.window(), button->mapToScene(QPointF(22, 22)).toPoint());
        VORN_TRY_VERIFY(button->property("hovered").toBool());
        // The background item may exist while the tooltip is hidden, so visibility is awaited as
        // well.
        VORN_TRY_VERIFY(app.item(QStringLiteral("toolTipBackground"))
            && app.item(QStringLiteral("toolTipBackground"))->isVisible());
        settleAnimations(app.window(), 300);
        const Theme* theme = Theme::of(app.engine());
        QQuickItem* box = app.item(QStringLiteral("toolTipBackground"));
        QQuickItem* text = app.item(QStringLiteral("toolTipText"));
        QVERIFY(text);
        QCOMPARE(box->property("color").value<QColor>(), theme->inverseSurface());
        QCOMPARE(text->property("color").value<QColor>(), theme->onInverseSurface());
        QCOMPARE(text->property("text").toString(), QStringLiteral("Настройки"));
        QCOMPARE(text->property("font").value<QFont>().pixelSize(), 12);
        // A tooltip can have the right colours and still hang over the window's edge; its scene
        // rectangle must fit in the 1280 by 800 window opened above.
        const QRectF shown = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        QVERIFY2(QRectF(0, 0, 1280, 800).contains(shown), "the tooltip lies outside the window");
        app.shot(QStringLiteral("home"), QStringLiteral("desktophome-window"), QStringLiteral("tooltip"));

        // Stopped on the dark pane, the power disc keeps an outline.
        Theme::of(app.engine())->setThemeMode(ThemeMode::dark);
        // Moving the pointer off the button ends the hover, so the next shot shows the pane at
        // rest, and the wait lets the colour change finish.
        QTest::mouseMove(app.window(), QPoint(1, 1));
        settleAnimations(app.window(), 500);
        QQuickItem* disc = app.item(QStringLiteral("powerDisc"));
        QVERIFY(disc);
        // QML's border is a grouped property, an object of its own, so its width and colour are
        // read through a QObject pointer.
        QCOMPARE(disc->property("border").value<QObject*>()->property("width").toReal(), 2.0);
        // The pointer fetched earlier is to the live theme object, so outline() gives the dark
        // value after the mode switch.
        QCOMPARE(disc->property("border").value<QObject*>()->property("color").value<QColor>(), theme->outline());
        app.shot(QStringLiteral("home"), QStringLiteral("desktophome-window"), QStringLiteral("stopped-dark"));
        // Light mode is put back before the messages are read, so both theme switches are covered
        // by the warning check.
        Theme::of(app.engine())->setThemeMode(ThemeMode::light);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestDesktopHomeWindow)
#include "tst_desktophomewindow.moc"
