/*
 * Checks the settings tiles at two levels: corner and press arithmetic as plain calls with a
 * spring stepped by hand, then QML pages loaded into a window. One engine and its theme are set up
 * in initTestCase() and shared by the page tests, so a theme mode set in one test lasts until
 * something sets it again. The page tests find items by objectName, read the clip corners from the
 * tile's surface, and expect no QML messages by the end. The last test takes pictures in light and
 * dark, at rest and pressed.
 */
#include "peers/qmlshots.h"

#include "look/theme.h"
#include "peers/eventwait.h"
#include "settings/settingstilekit.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vorn;
using namespace vorn::test;

namespace {

// Every tile kind in one page: a group of three with a switch, a group of
// one, a tile outside any group, a caption and a title-band action.
const QByteArray kSamplePage = R"(
import QtQuick
import Vorn.Look
import Vorn.Settings
SettingsPage {
    id: page
    title: "Подключение"
    property bool kill: true
    property int taps: 0
    actions: [ AppButton { width: 40; height: 40; tone: VornButtonTone.Tonal; symbol: "\ue8b6"; pressAction: function() {} } ]
    SettingsSectionHeader { title: "Основное" }
    SettingsTileGroup {
        objectName: "groupOfThree"
        SettingsTile { objectName: "first"; icon: "\ue9e0"; title: "Режим TUN"; subtitle: "Весь трафик компьютера через vorn"; onTapped: page.taps++ }
        SettingsSwitchTile { objectName: "switchTile"; icon: "\ue897"; title: "Kill switch"; subtitle: "Блокировать трафик без VPN"; value: page.kill; onToggled: function(value) { page.kill = value } }
        SettingsTile { objectName: "last"; title: "Без значка"; trailing: Text { text: "1500"; color: Theme.primary; font.pixelSize: 16 } }
    }
    SettingsCaption { text: "Kill switch не даёт трафику уйти мимо туннеля, пока VPN переподключается." }
    SettingsSectionHeader { title: "Ещё" }
    SettingsTileGroup {
        SettingsTile { objectName: "single"; property bool mayElide: true; icon: "\ue40a"; title: "Оформление"; subtitle: "Очень длинное описание, которое не помещается в четыре строки и потому обрезается многоточием в конце четвёртой строки, как и положено подписи плитки настроек, даже на широком экране рабочего стола и даже когда окно растянуто на весь экран монитора, а текст всё продолжается и продолжается без конца и края, пока не упрётся в четвёртую строку." }
    }
    SettingsSectionHeader { title: "Вне группы" }
    SettingsTile { objectName: "loose"; width: parent.width; icon: "\ue887"; title: "Помощь"; subtitle: "Плитка вне группы: значок 44 px" }
}
)";

} // namespace

class TestSettingsTileKit : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // Obtained through the engine and not deleted here; nothing uses it once cleanupTestCase() has
    // dropped the engine.
    Theme* m_theme = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_theme = Theme::of(*m_engine);
        QVERIFY(m_theme);
    }
    // Scenes are locals of their tests and hold a reference to this engine, so it has to outlive
    // them and goes last.
    void cleanupTestCase() { m_engine.reset(); }

    void groupCorners_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        // A corner is 24 on the outer edge of the group and 6 where tiles meet. A single tile is
        // first and last at once and gets 24 all round; index 1 of 3 touches neighbours on both
        // sides and gets 6 all round.
        QTest::newRow("one") << 1 << 0 << 24.0 << 24.0;
        QTest::newRow("two, first") << 2 << 0 << 24.0 << 6.0;
        QTest::newRow("two, last") << 2 << 1 << 6.0 << 24.0;
        QTest::newRow("three, first") << 3 << 0 << 24.0 << 6.0;
        QTest::newRow("three, middle") << 3 << 1 << 6.0 << 6.0;
        QTest::newRow("three, last") << 3 << 2 << 6.0 << 24.0;
    }
    void groupCorners()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(double, top);
        QFETCH(double, bottom);
        // The function takes the index first and the count second, the reverse of the table's
        // columns.
        QCOMPARE(settingsGroupCorners(index, count), (CornerRadii { top, top, bottom, bottom }));
    }

    void pressedRadius_data()
    {
        QTest::addColumn<double>("rest");
        QTest::addColumn<double>("press");
        QTest::addColumn<double>("radius");
        // The radius moves from its resting value towards a pressed one chosen by the resting
        // value: 24 goes to 16, 16 up to just under 24 goes to 12, 6 up to just under 16 goes to
        // 3, and below 6 nothing changes. Half a press on 24 gives 24 - 8 * 0.5 = 20. The "just
        // under" rows pin the limits of these bands.
        QTest::newRow("24 at rest") << 24.0 << 0.0 << 24.0;
        QTest::newRow("24 half") << 24.0 << 0.5 << 20.0;
        QTest::newRow("24 pressed") << 24.0 << 1.0 << 16.0;
        // Overshoot carries on past the pressed radius up to a press of 1.2: 24 - 8 * 1.2 = 14.4.
        // A press of 1.7 is cut to 1.2 and gives the same result, and -0.3 is cut to 0.
        QTest::newRow("24 overshoot") << 24.0 << 1.2 << 14.4;
        QTest::newRow("24 beyond the clamp") << 24.0 << 1.7 << 14.4;
        QTest::newRow("24 below zero") << 24.0 << -0.3 << 24.0;
        QTest::newRow("just under 24") << 23.9 << 1.0 << 12.0;
        QTest::newRow("16") << 16.0 << 1.0 << 12.0;
        QTest::newRow("just under 16") << 15.9 << 1.0 << 3.0;
        QTest::newRow("6 pressed") << 6.0 << 1.0 << 3.0;
        QTest::newRow("6 overshoot") << 6.0 << 1.2 << 2.4;
        QTest::newRow("just under 6 stays") << 5.9 << 1.0 << 5.9;
        QTest::newRow("square stays") << 0.0 << 1.2 << 0.0;
    }
    void pressedRadius()
    {
        QFETCH(double, rest);
        QFETCH(double, press);
        QFETCH(double, radius);
        // The bottom corners rest at other radii than the top ones in most rows, so each corner
        // has to be worked out from its own resting value; the checks below read the top pair.
        const CornerRadii corners = pressedCorners({ rest, rest, 6, 24 }, press);
        QVERIFY2(std::abs(corners.topLeft - radius) < 1e-9, qPrintable(QString::number(corners.topLeft)));
        QCOMPARE(corners.topRight, corners.topLeft);
    }

    // The press spring overshoots 1, and a release part-way keeps the speed
    // the value had, then swings below 0 and settles there.
    void pressSpring()
    {
        SettingsGroupTileState state;
        // With the frame timer off, time moves only through advance(), so the curve does not
        // depend on the speed of the machine.
        state.setFrameTimerEnabled(false);
        QCOMPARE(state.pressValue(), 0.0);
        state.press();
        QVERIFY(state.running());
        double peak = 0;
        for (int ms = 0; ms < 400; ++ms) {
            state.advance(1);
            peak = std::max(peak, state.pressValue());
        }
        // The upper bound equals the limit of clampedPressValue(), so a plain press from rest must
        // not reach the point where its overshoot would be cut off.
        QVERIFY2(peak > 1.05 && peak < 1.2, qPrintable(QString::number(peak)));

        SettingsGroupTileState quick;
        quick.setFrameTimerEnabled(false);
        quick.press();
        // Thirty steps stop the press part-way, with the value between 0 and 1 and still rising,
        // which is the state the release has to take over.
        for (int ms = 0; ms < 30; ++ms)
            quick.advance(1);
        const double value = quick.pressValue();
        const double velocity = quick.velocity();
        QVERIFY(value > 0 && value < 1 && velocity > 1);
        quick.release();
        // release() may change where the spring is heading but not its value or speed; a jump in
        // either would show as a jerk in the corners.
        QCOMPARE(quick.pressValue(), value);
        QCOMPARE(quick.velocity(), velocity); // carried into the release
        quick.advance(1);
        QVERIFY(quick.pressValue() > value); // still rising at first
        double low = 1;
        // The step limit ends the loop for a spring that does not settle, so that case fails at
        // the running() check below instead of hanging.
        for (int ms = 0; ms < 1000 && quick.running(); ++ms) {
            quick.advance(1);
            low = std::min(low, quick.pressValue());
        }
        QVERIFY2(low < -0.01, qPrintable(QString::number(low)));
        QVERIFY(!quick.running());
        // The spring has to stop on 0 itself and not merely near it, so a released tile gets its
        // resting corners back.
        QCOMPARE(quick.pressValue(), 0.0);
        // The clip never sees the swing below 0 or past 1.2.
        QCOMPARE(clampedPressValue(low), 0.0);
        QCOMPARE(clampedPressValue(1.5), 1.2);
    }

    // Groups join their tiles, switch tiles toggle from the whole row, and a
    // tile finds its group for the badge's form.
    void samplePage()
    {
        // Created before the page is loaded, so messages from loading are caught along with those
        // from the clicks.
        QmlMessages warnings;
        ShotScene scene(*m_engine, QStringLiteral("settings"));
        QQuickItem* page = scene.load(kSamplePage, QSize(412, 1100));
        QVERIFY(page);
        QTest::qWait(50);
        auto item = [&](const char* name) { return findItem(page, QString::fromLatin1(name)); };

        QQuickItem* first = item("first");
        QQuickItem* switchTile = item("switchTile");
        QQuickItem* last = item("last");
        QVERIFY(first && switchTile && last);
        // The named tile sits two parents below the wrapper that also holds the surface, so the
        // lookup climbs two levels and searches down from there. shots() makes the same climb, and
        // a change in the nesting must be followed in both places.
        const auto surfaceOf = [](QQuickItem* tile) {
            return qobject_cast<SettingsTileSurface*>(findItem(tile->parentItem()->parentItem(), "tileSurface"));
        };
        QCOMPARE(surfaceOf(first)->clipCorners(), (CornerRadii { 24, 24, 6, 6 }));
        QCOMPARE(surfaceOf(switchTile)->clipCorners(), (CornerRadii { 6, 6, 6, 6 }));
        QCOMPARE(surfaceOf(last)->clipCorners(), (CornerRadii { 6, 6, 24, 24 }));
        const QQuickItem* a = first->parentItem()->parentItem();
        const QQuickItem* b = switchTile->parentItem()->parentItem();
        // Both wrappers share a parent, so their y values can be compared directly: the next top
        // minus the previous bottom leaves a gap of 3.
        QCOMPARE(b->y() - (a->y() + a->height()), 3.0);
        QCOMPARE(surfaceOf(item("single"))->clipCorners(), (CornerRadii { 24, 24, 24, 24 }));

        // Badges: shaped 40 px inside a group, a 44 px square outside.
        QCOMPARE(findItem(first, "tileLeading")->width(), 40.0);
        QCOMPARE(findItem(item("loose"), "tileLeading")->width(), 44.0);
        QVERIFY(!findItem(last, "tileLeading")->isVisible()); // starts with its title
        QVERIFY(findItem(first, "tileChevron")->isVisible());
        QVERIFY(!findItem(last, "tileChevron")->isVisible());
        auto* subtitle = findItem(item("single"), "tileSubtitle");
        // The sample subtitle is long enough to overflow, so this shows the limit of four lines
        // with the rest elided.
        QCOMPARE(subtitle->property("lineCount").toInt(), 4);
        QVERIFY(subtitle->property("truncated").toBool());

        // A tap anywhere on the switch tile's row toggles it, as does the switch.
        QCOMPARE(page->property("kill").toBool(), true);
        // The click lands near the left of the row, away from the switch. The page's own onToggled
        // handler writes the property, so the check covers the whole way from the click to the
        // page. Mouse events need window coordinates, hence mapToScene().
        QTest::mouseClick(scene.window(), Qt::LeftButton, {}, switchTile->mapToScene(QPointF(120, 20)).toPoint());
        VORN_TRY_COMPARE(page->property("kill").toBool(), false);
        auto* toggle = findItem(switchTile, "tileSwitch");
        QVERIFY(toggle);
        QTest::mouseClick(scene.window(), Qt::LeftButton, {},
            toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        VORN_TRY_COMPARE(page->property("kill").toBool(), true);
        QTest::mouseClick(scene.window(), Qt::LeftButton, {}, first->mapToScene(QPointF(100, 20)).toPoint());
        // Exactly one tap also shows that the two clicks on the switch tile did not reach its
        // neighbour.
        VORN_TRY_COMPARE(page->property("taps").toInt(), 1);

        // Hiding the middle tile joins the other two.
        switchTile->setProperty("shown", false);
        // The first of two tiles has the same corners as the first of three, and likewise the
        // last, so the outer tiles must come through unchanged.
        VORN_TRY_COMPARE(surfaceOf(first)->clipCorners(), (CornerRadii { 24, 24, 6, 6 }));
        QCOMPARE(surfaceOf(last)->clipCorners(), (CornerRadii { 6, 6, 24, 24 }));
        // This is the wrapper and not the tile's content: hiding has to reach it, or the empty row
        // would keep its place in the group.
        QVERIFY(!b->isVisible());
        QVERIFY(warnings.take().isEmpty());
    }

    void pageOnPop()
    {
        QmlMessages warnings;
        ShotScene scene(*m_engine, QStringLiteral("settings"));
        // The counter lives on the stack and not on the page, because a StackView destroys a page
        // it created from a Component once that page is popped.
        QQuickItem* root = scene.load(R"(
import QtQuick
import QtQuick.Controls
import Vorn.Settings
StackView {
    id: stack
    property int pops: 0
    initialItem: Item {}
    Component { id: pageComponent; SettingsPage { title: "Маршрутизация"; onPopped: stack.pops++ } }
    function open() { push(pageComponent) }
}
)",
            QSize(412, 600));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "open");
        VORN_TRY_COMPARE(root->property("depth").toInt(), 2);
        // The depth changes as soon as the page is pushed, while the transition may still be
        // running. Waiting it out shows that arriving on the stack does not count as being popped.
        QTest::qWait(400);
        QCOMPARE(root->property("pops").toInt(), 0);
        auto* back = findItem(root, QStringLiteral("settingsBack"));
        QVERIFY(back && back->isVisible());
        // Emits the button's signal directly, with no need for a mouse position.
        QMetaObject::invokeMethod(back, "clicked");
        VORN_TRY_COMPARE_WITH_TIMEOUT(root->property("depth").toInt(), 1, 1000);
        VORN_TRY_COMPARE(root->property("pops").toInt(), 1);
        QVERIFY(warnings.take().isEmpty());
    }

    void shots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("light") << false << false;
        QTest::newRow("light-pressed") << false << true;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark-pressed") << true << true;
    }
    void shots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, pressed);
        // The theme is shared between rows, so each row sets its own mode before loading the page
        // and does not depend on the order of the rows.
        m_theme->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        QmlMessages warnings;
        ShotScene scene(*m_engine, QStringLiteral("settings"));
        QQuickItem* page = scene.load(kSamplePage, QSize(412, 915));
        QVERIFY(page);
        QQuickItem* single = findItem(page, QStringLiteral("single"));
        auto* surface = qobject_cast<SettingsTileSurface*>(findItem(single->parentItem()->parentItem(), "tileSurface"));
        QVERIFY(surface);
        const QPoint at = single->mapToScene(QPointF(200, 30)).toPoint();
        if (pressed) {
            QTest::qWait(100);
            QTest::mousePress(scene.window(), Qt::LeftButton, {}, at);
            // The spring runs in real time here, so the picture has to wait until the press is
            // nearly complete.
            VORN_TRY_VERIFY(surface->pressValue() > 0.9);
        }
        // A held press is a passing state, not a settled picture.
        const QString tag = QLatin1String(QTest::currentDataTag());
        const QImage image = pressed ? scene.shotInMotion(QStringLiteral("tilekit"), tag, 450)
                                     : scene.shot(QStringLiteral("tilekit"), tag);
        if (pressed) {
            // A single tile rests at 24 and loses 8 at full press, so a radius below 18 means the
            // press is beyond 0.75 and the held state was still there after the picture.
            QVERIFY(surface->clipCorners().topLeft < 18);
            QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, at);
        }
        // The page background is the theme's surface.
        QCOMPARE(QColor(image.pixel(400, 140)), m_theme->surface());
        QVERIFY(warnings.take().isEmpty());
        // Puts the shared theme back to light for whatever uses the engine next.
        m_theme->setThemeMode(ThemeMode::light);
    }
};

QTEST_MAIN(TestSettingsTileKit)
#include "tst_settingstilekit.moc"
