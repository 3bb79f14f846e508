/*
 * Renders the shared QML controls in a real window and compares chosen pixels with the theme's
 * colour roles, besides checking key, mouse and animation behaviour. A test passes a QML snippet
 * to load(), which builds it in a new window, then calls shot() to let animations settle and grab
 * the picture. Pixels are looked up through at(), which turns a control's own coordinates into
 * window ones. Engine, window and root item are shared by the helpers and rebuilt for each test,
 * so load() has to succeed before any other helper is used. The painter and colour scheme tests
 * work without a window.
 */
#include "look/haptics.h"
#include "look/shapeitem.h"
#include "look/sharedcontrols.h"
#include "look/theme.h"
#include "look/toast.h"
#include "peers/animationclock.h"
#include "peers/eventwait.h"
#include "platform/qmlengine.h"

#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace vorn;

// Reports the actual colour, the position and the expected colour when a check fails. The
// arguments are evaluated several times, so they must have no side effects. QVERIFY2 returns from
// the enclosing function, which restricts the macro to functions returning void, and near() must
// be in scope.
#define VERIFY_COLOR(image, point, expected)                                                                           \
    QVERIFY2(near((image).pixel(point), expected),                                                                     \
        qPrintable(QStringLiteral("%1 at (%2,%3), expected %4")                                                        \
                       .arg(QColor((image).pixel(point)).name(), QString::number((point).x()),                         \
                           QString::number((point).y()), QColor(expected).name())))

// Each control family rendered offscreen with the default theme. The shots
// go to VORN_SHOT_DIR when it is set, to be looked at; the checks below make
// sure the colours are the theme's roles.
class TestControls : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned here although it is shown inside the window: setParentItem() sets the visual parent,
    // not the owner. Declared last, it is destroyed first, before the window and the engine it
    // depends on.
    std::unique_ptr<QQuickItem> m_root;

    Theme& theme() { return *Theme::of(*m_engine); }

    // Returns null if the QML does not compile, if its root is not an item or if the window does
    // not appear, so callers check the result before going on. The three imports are put in front
    // of the body.
    QQuickItem* load(const QByteArray& body, QSize size = QSize(360, 240))
    {
        // The old item goes before the window it is shown in is replaced.
        m_root.reset();
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(size);
        // The window is painted in the surface role, so a pixel of that colour means that a
        // control drew nothing there.
        m_window->setColor(theme().surface());
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Vorn.Look\n" + body, QUrl("qrc:/shot.qml"));
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_root) {
            qWarning() << component.errorString();
            return nullptr;
        }
        m_root->setParentItem(m_window->contentItem());
        m_window->show();
        // The window has to be exposed before its contents can be grabbed.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        return m_root.get();
    }

    // Lets animations run for settleMs before the grab, so the time must cover the transition
    // under test. The picture is returned whether or not it is also written to disk.
    QImage shot(const QString& name, int settleMs = 400)
    {
        test::settleAnimations(m_window.get(), settleMs);
        QImage image = m_window->grabWindow();
        const QString dir = qEnvironmentVariable("VORN_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
        }
        return image;
    }

    // Finds by objectName and type through the whole tree below the root, and gives null if either
    // does not match.
    template <typename T> T* child(const char* name) { return m_root->findChild<T*>(QString::fromLatin1(name)); }

    // Compares each channel on its own and ignores alpha. With the default tolerance an expected
    // red of 100 accepts 94 to 106, which absorbs rounding in blending.
    static bool near(QRgb pixel, QColor expected, int tolerance = 6)
    {
        return std::abs(qRed(pixel) - expected.red()) <= tolerance
            && std::abs(qGreen(pixel) - expected.green()) <= tolerance
            && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
    }
    // The colour seen when top is painted with the given opacity on an opaque base. Black at 0.12
    // over white gives 0.88 per channel, about 224 of 255.
    static QColor over(QColor top, double alpha, QColor base)
    {
        return QColor::fromRgbF(float(top.redF() * alpha + base.redF() * (1 - alpha)),
            float(top.greenF() * alpha + base.greenF() * (1 - alpha)),
            float(top.blueF() * alpha + base.blueF() * (1 - alpha)));
    }
    // The result is used directly as a pixel of the grabbed image, which holds while one unit of
    // the scene is one pixel.
    QPoint at(QQuickItem* item, QPointF local) { return item->mapToScene(local).toPoint(); }

private Q_SLOTS:
    void init()
    {
        // Comes before the engine, so the clock is in place before any control can start an
        // animation.
        test::useAnimationClock();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
    }
    void cleanup()
    {
        // Opposite to the order of creation: the item needs both the window and the engine, so the
        // engine goes last.
        m_root.reset();
        m_window.reset();
        m_engine.reset();
    }

    void buttons()
    {
        auto* root = load(R"(
Column {
    x: 16; y: 16; width: 300; spacing: 8
    AppButton { objectName: "filled"; width: 300; height: 48; label: "Подключить"; pressAction: function() { count++ }
                property int count: 0 }
    AppButton { objectName: "tonal"; width: 300; height: 48; tone: VornButtonTone.Tonal; label: "Обновить"; symbol: "\ue5d5"; pressAction: function() {} }
    AppButton { objectName: "outlined"; width: 300; height: 48; tone: VornButtonTone.Outlined; label: "Отмена"; pressAction: function() {} }
    AppButton { objectName: "disabled"; width: 300; height: 48; label: "Недоступно" }
    AppButton { objectName: "long"; width: 160; height: 40; tone: VornButtonTone.Tonal; pressAction: function() {}
                label: "Очень длинная подпись кнопки, которая не помещается" }
})",
            QSize(340, 290));
        QVERIFY(root);
        auto* filled = child<QQuickItem>("filled");
        auto* tonal = child<QQuickItem>("tonal");
        auto* outlined = child<QQuickItem>("outlined");
        auto* disabled = child<QQuickItem>("disabled");
        QImage image = shot(QStringLiteral("buttons"));
        // The point lies near the left end at mid-height, clear of the centred label, so it shows
        // the fill.
        VERIFY_COLOR(image, at(filled, { 30, 24 }), theme().primary());
        VERIFY_COLOR(image, at(tonal, { 30, 24 }), theme().secondaryContainer());
        VERIFY_COLOR(image, at(outlined, { 30, 24 }), theme().surface());
        // A fraction of a pixel below the top edge, so the point falls on the border line. The
        // inside of this button was just checked to be plain surface.
        VERIFY_COLOR(image, at(outlined, { 150, 0.2 }), theme().outlineVariant());
        // The disabled fill is translucent, so the expected value is mixed with the window's
        // colour.
        VERIFY_COLOR(image, at(disabled, { 30, 24 }), over(theme().onSurface(), 0.12, theme().surface()));
        // The snippet gives this button no pressAction, and that alone disables it.
        QVERIFY(!disabled->isEnabled());

        // A pill until pressed; corners of 12 while pressed.
        VERIFY_COLOR(image, at(filled, { 5, 5 }), theme().surface());
        // The button is held down while the picture is taken, since the shape changes just for the
        // time of the press.
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at(filled, { 150, 24 }));
        image = shot(QStringLiteral("buttons-pressed"), 350);
        // Released before the comparison, because a failed check leaves the function at once.
        // Letting go over the button also runs its action, counted below.
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, at(filled, { 150, 24 }));
        // At a height of 48 the pill's radius is 24, and (5,5) lies about 27 from the corner's
        // centre, so it is outside. With a radius of 12 the distance is about 10 and the point is
        // inside. The wide tolerance accepts a pressed fill that is a little off primary.
        QVERIFY(near(image.pixel(at(filled, { 5, 5 })), theme().primary(), 40));
        QCOMPARE(filled->property("count").toInt(), 1);
        image = shot(QStringLiteral("buttons-released"), 350);
        VERIFY_COLOR(image, at(filled, { 5, 5 }), theme().surface());
    }

    void segmentedChooser_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("selectedIndex");
        QTest::newRow("middle") << "proxy" << 1;
        // A selection that matches no option must leave all the segments unselected; -1 equals no
        // index in the loop.
        QTest::newRow("no match") << "nothing" << -1;
    }
    void segmentedChooser()
    {
        QFETCH(QString, selected);
        QFETCH(int, selectedIndex);
        auto* root = load(QByteArray(R"(
SegmentedChooser {
    property var picked: null
    x: 10; y: 20; width: 340
    options: [{ value: "tun", label: "TUN" }, { value: "proxy", label: "Прокси" }, { value: "off", label: "Выкл" }]
    icons: ["\ue8e8", "\ue80d", "\ue8f5"]
    selected: "SELECTED"
    onChosen: (value) => picked = value
})")
                              .replace("SELECTED", selected.toUtf8()),
            QSize(360, 92));
        QVERIFY(root);
        // Adding one keeps the file name free of a minus sign: the rows give segmented-2 and
        // segmented-0.
        QImage image = shot(QStringLiteral("segmented-") + QString::number(selectedIndex + 1));
        // Two gaps of 4 are taken off the width: (340 - 8) / 3 is about 110.7, so the segments
        // begin at 0, 114.7 and 229.3.
        const double segment = (340 - 8) / 3.0;
        for (int i = 0; i < 3; ++i) {
            const QPoint p = at(root, { i * (segment + 4) + 14, 26 });
            VERIFY_COLOR(image, p, i == selectedIndex ? theme().primary() : theme().surfaceContainerHighest());
        }
        // A click 20 into the third segment must report that option's value, not its label or
        // index.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at(root, { 2 * (segment + 4) + 20, 26 }));
        QCOMPARE(root->property("picked").toString(), QStringLiteral("off"));
    }

    void focusRingFollowsTheKeyboard()
    {
        auto* root = load(R"(
FocusRing {
    x: 40; y: 40; width: 120; height: 48; radius: 24
    AppButton { objectName: "inner"; anchors.fill: parent; label: "Фокус"; pressAction: function() {} }
})",
            QSize(200, 130));
        QVERIFY(root);
        auto& controls = *SharedControls::of(*m_engine);
        // Focus that comes from the pointer must not light the ring, even though the button really
        // has it.
        child<QQuickItem>("inner")->forceActiveFocus(Qt::MouseFocusReason);
        controls.setKeyboardHighlight(false);
        // Two pixels above the control's top edge, because the ring is drawn around it and not
        // over it.
        const QPoint ring = at(root, { 60, -2 });
        QImage image = shot(QStringLiteral("focusring-pointer"), 300);
        VERIFY_COLOR(image, ring, theme().surface());
        // The user starts on the keyboard: the ring shows without a focus change.
        QTest::keyClick(m_window.get(), Qt::Key_Shift);
        image = shot(QStringLiteral("focusring-shift"), 300);
        // A modifier on its own is not navigation, so the ring stays hidden.
        VERIFY_COLOR(image, ring, theme().surface());
        // An arrow key turns the highlight on. The button was focused all along, so this shows
        // that the ring follows the highlight and not just changes of focus.
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QVERIFY(controls.keyboardHighlight());
        image = shot(QStringLiteral("focusring-keyboard"), 300);
        VERIFY_COLOR(image, ring, theme().primary());
    }

    void pressableCardOnTv_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("scanCode");
        QTest::newRow("enter") << int(Qt::Key_Return) << 0u;
        QTest::newRow("numeric-pad enter") << int(Qt::Key_Enter) << 0u;
        QTest::newRow("select") << int(Qt::Key_Select) << 0u;
        // This button arrives without a known Qt key, so the scan code is all that identifies it.
        QTest::newRow("game-pad A") << int(Qt::Key_unknown) << 304u;
    }
    void pressableCardOnTv()
    {
        QFETCH(int, key);
        QFETCH(quint32, scanCode);
        auto& controls = *SharedControls::of(*m_engine);
        // Set before loading, so the card is created in TV mode.
        controls.setTvMode(true);
        auto* root = load(R"(
PressableCard {
    property int taps: 0
    x: 60; y: 40; width: 200; height: 80; radius: 20
    onTapped: taps++
    Text {
        objectName: "label"; anchors.centerIn: parent; text: "Германия"; font.pixelSize: 18
        color: TvFocus.focused ? Theme.onInverseSurface : Theme.onSurface
    }
})",
            QSize(320, 160));
        QVERIFY(root);
        root->forceActiveFocus(Qt::TabFocusReason);
        QImage image = shot(QStringLiteral("pressable-tv-focused"), 400);
        QVERIFY(root->property("tvFocused").toBool());
        auto* label = child<QQuickItem>("label");
        // The label takes its colour from the attached focus state, so this shows that the card's
        // state reaches its contents.
        QCOMPARE(label->property("color").value<QColor>(), theme().onInverseSurface());
        VERIFY_COLOR(image, at(root, { 20, 40 }), theme().inverseSurface());
        // The root keeps its size and its first child is the part that grows, so the order of the
        // children matters to this test.
        auto* card = root->childItems().front();
        QCOMPARE(card->scale(), 1.05);
        // The inverted background covers the grown card but is drawn unscaled,
        // so its rounded corners come out smooth.
        auto* background = child<QQuickItem>("tvFocusBackground");
        QVERIFY(background);
        // The background undoes the card's scale with its own, about 0.952 against 1.05, and has
        // to be larger by the same factor to cover the card.
        QCOMPARE(card->scale() * background->scale(), 1.0);
        // Both rectangles are compared in scene coordinates, where the scales are already applied:
        // the 200 x 80 card becomes 210 x 84.
        const QRectF grown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QRectF drawn = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
        QVERIFY2(std::abs(grown.left() - drawn.left()) < 0.01 && std::abs(grown.width() - drawn.width()) < 0.01
                && std::abs(grown.height() - drawn.height()) < 0.01,
            qPrintable(QStringLiteral("background %1,%2 %3x%4")
                           .arg(drawn.x())
                           .arg(drawn.y())
                           .arg(drawn.width())
                           .arg(drawn.height())));
        // Growing by 5 % around the centre adds 5 pixels on each side, so 3 to the left of the
        // resting edge is now covered.
        VERIFY_COLOR(image, at(root, { -3, 40 }), theme().inverseSurface());

        // Built by hand because the scan code has to be set, which QTest::keyClick() does not
        // offer. No release follows, so the tap must count on the press.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(m_window.get(), &press);
        QCOMPARE(root->property("taps").toInt(), 1);
        // The label does not have focus itself; it is asked about the card around it.
        QVERIFY(controls.isTvFocused(child<QQuickItem>("label")));
    }

    void tvFocusCardAddsNothingOffTv()
    {
        auto* root = load(R"(
PressableCard {
    property int taps: 0
    x: 60; y: 40; width: 200; height: 80
    onTapped: taps++
    Text { objectName: "label"; anchors.centerIn: parent; text: "Телефон" }
})",
            QSize(320, 160));
        QVERIFY(root);
        root->forceActiveFocus(Qt::TabFocusReason);
        QImage image = shot(QStringLiteral("pressable-phone"), 300);
        // Off TV the focused card paints no background of its own, so the window shows through.
        VERIFY_COLOR(image, at(root, { 20, 40 }), theme().surface());
        QVERIFY(!SharedControls::of(*m_engine)->isTvFocused(child<QQuickItem>("label")));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at(root, { 100, 40 }));
        // One tap from the Return key and one from the click.
        QCOMPARE(root->property("taps").toInt(), 2);
    }

    void invertedScheme()
    {
        // Made without an engine: the mapping depends just on the theme passed in.
        const QVariantMap inverted = SharedControls().invertedScheme(&theme());
        QCOMPARE(inverted.value("surfaceContainerHigh").value<QColor>(), theme().inverseSurface());
        QCOMPARE(inverted.value("primary").value<QColor>(), theme().inversePrimary());
        // There is no inverse role for outlines, so the expected one is the inverse text colour at
        // 40 % opacity.
        QColor outline = theme().onInverseSurface();
        outline.setAlphaF(0.4f);
        QCOMPARE(inverted.value("outline").value<QColor>(), outline);
        // A role without an inverted counterpart is left out of the map instead of being copied.
        QVERIFY(!inverted.contains("error"));
    }

    void wavyPainter_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("waveAtQuarter");
        QTest::addColumn<bool>("trackAtQuarter");
        QTest::addColumn<bool>("endDot");
        // The quarter columns refer to x = 50 on a bar of 200. At zero there is no wave there,
        // just track.
        QTest::newRow("zero: track from 4 and the dot") << QVariant(0.0) << false << true << true;
        QTest::newRow("half") << QVariant(0.5) << true << false << true;
        QTest::newRow("full: no dot") << QVariant(1.0) << true << false << false;
        // 1.7 must look just like a full bar, with no track and no dot.
        QTest::newRow("above 1 clamps") << QVariant(1.7) << true << false << false;
    }
    void wavyPainter()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, waveAtQuarter);
        QFETCH(bool, trackAtQuarter);
        QFETCH(bool, endDot);
        // Pure red and blue on white cannot be confused, even where edges are smoothed.
        const QColor active(255, 0, 0), track(0, 0, 255);
        QImage image(200, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintWavyProgress(painter, QSizeF(200, 10), { value.toDouble(), active, track, 0.25, 0, false });
        painter.end();
        // Looks through the whole height, because the row in which the wave crosses a given column
        // depends on its phase.
        auto columnHas = [&](int x, QColor c) {
            for (int y = 0; y < 10; ++y) {
                if (near(image.pixel(x, y), c, 30))
                    return true;
            }
            return false;
        };
        QCOMPARE(columnHas(50, active), waveAtQuarter);
        QCOMPARE(columnHas(50, track), trackAtQuarter);
        if (endDot) {
            // Two pixels from the right end. With a full bar the loop below instead requires that
            // no column holds any track.
            QVERIFY(near(image.pixel(198, 5), active, 30)); // the dot over the track's end
        } else {
            // The wave runs to the end, with no track (and no dot) after it.
            for (int x = 0; x < 200; ++x)
                QVERIFY(!columnHas(x, track));
        }
        QVERIFY(!columnHas(1, track)); // the track starts at 4 (or after the wave), never at the edge
    }

    void wavyPainterStillWaveAndNarrowBar()
    {
        auto render = [](QSizeF size, const WavyProgressStyle& style) {
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            paintWavyProgress(painter, size, style);
            return image;
        };
        WavyProgressStyle still { 0.8, Qt::red, Qt::blue, 0.0, 0, true };
        WavyProgressStyle stillLater = still;
        // With animations off the phase must have no effect, so 0.0 and 0.4 give identical
        // pictures.
        stillLater.phase = 0.4;
        QCOMPARE(render({ 200, 10 }, still), render({ 200, 10 }, stillLater));
        // Differs from stillLater in the flag alone, so the 0.4 phase now shifts the wave.
        WavyProgressStyle moving = stillLater;
        moving.animationsDisabled = false;
        QVERIFY(render({ 200, 10 }, still) != render({ 200, 10 }, moving));
        // The sweep still moves with animations off.
        WavyProgressStyle sweep { std::nullopt, Qt::red, Qt::blue, 0, 0.3, true };
        WavyProgressStyle sweepLater = sweep;
        sweepLater.sweep = 0.6;
        QVERIFY(render({ 200, 10 }, sweep) != render({ 200, 10 }, sweepLater));
        // A 4 px bar leaves no segment of 0.5 px: only the end dot.
        const QImage narrow = render({ 4, 10 }, { 0.5, Qt::red, Qt::blue, 0, 0, false });
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 10; ++y)
                QVERIFY(qBlue(narrow.pixel(x, y)) >= qRed(narrow.pixel(x, y)) || qGreen(narrow.pixel(x, y)) < 200);
        }
    }

    void progressAndLoaders()
    {
        auto* root = load(R"(
Column {
    x: 16; y: 16; width: 328; spacing: 16
    WavyProgressBar { objectName: "half"; width: 328; value: 0.5 }
    WavyProgressBar { objectName: "indeterminate"; width: 328 }
    Row {
        spacing: 16
        LoadingIndicator { objectName: "morph"; size: 64 }
        LoadingIndicator { objectName: "spinner"; size: 64; morphing: false }
        LoadingIndicator { objectName: "tinted"; size: 64; color: "#ffe91e63" }
        LoadingIndicator { size: 24 }
    }
    PulseScale { objectName: "pulse"; width: 60; height: 30
        Rectangle { anchors.fill: parent; radius: 8; color: Theme.tertiaryContainer } }
})",
            QSize(360, 200));
        QVERIFY(root);
        QImage image = shot(QStringLiteral("progress-loaders"), 500);
        auto* half = child<QQuickItem>("half");
        // The wave ends near 164, half of 328, so 250 is on the remaining track and 326 on the dot
        // at the end.
        VERIFY_COLOR(image, at(half, { 250, 5 }), theme().secondaryContainer());
        VERIFY_COLOR(image, at(half, { 326, 5 }), theme().primary()); // the end dot
        bool waveSeen = false;
        // The height of the wave at this column is not fixed, so one matching row is enough.
        for (int y = 0; y < 10; ++y)
            waveSeen = waveSeen || near(image.pixel(at(half, { 80, double(y) })), theme().primary());
        QVERIFY(waveSeen);
        VERIFY_COLOR(image, at(child<QQuickItem>("morph"), { 32, 32 }), theme().primary());
        VERIFY_COLOR(image, at(child<QQuickItem>("spinner"), { 32, 32 }), theme().primary());
        VERIFY_COLOR(image, at(child<QQuickItem>("tinted"), { 32, 32 }), QColor(0xe9, 0x1e, 0x63));

        // The look is kept when morphing changes later.
        auto* spinner = child<QQuickItem>("spinner");
        // The indicator was created with morphing off and must stay a spinner; the property is
        // read for the look at creation.
        spinner->setProperty("morphing", true);
        QCOMPARE(spinner->property("morphLook").toBool(), false);

        auto* pulse = child<QQuickItem>("pulse");
        // The trigger was false until now, and this change to true is what starts the pulse.
        pulse->setProperty("trigger", true);
        QVERIFY(pulse->property("running").toBool());
    }

    void pulseAndEntrance()
    {
        auto* root = load(R"(
Row {
    PulseScale { objectName: "pulse"; trigger: true; width: 40; height: 40 }
    StaggeredEntrance { objectName: "first"; index: 0; width: 40; height: 40 }
    StaggeredEntrance { objectName: "fourth"; index: 3; width: 40; height: 40 }
})",
            QSize(200, 60));
        QVERIFY(root);
        auto* pulse = child<QQuickItem>("pulse");
        // The pulse runs on a change from false to true. A trigger that is true from the beginning
        // does not count, and neither does the step back to false below.
        QVERIFY(!pulse->property("running").toBool()); // already true when shown
        pulse->setProperty("trigger", false);
        QVERIFY(!pulse->property("running").toBool());
        pulse->setProperty("trigger", true);
        QVERIFY(pulse->property("running").toBool());

        QVERIFY(child<QQuickItem>("first")->property("running").toBool());
        auto* fourth = child<QQuickItem>("fourth");
        // The first item is moving already, but a higher index waits for its turn. No shot is
        // taken before this check, since settling would let the entrance run on.
        QCOMPARE(fourth->property("progress").toDouble(), 0.0);
        // The first wait covers the delay and the second the rest of the entrance up to its exact
        // end value.
        VORN_TRY_VERIFY_WITH_TIMEOUT(fourth->property("progress").toDouble() > 0, 1000);
        VORN_TRY_COMPARE_WITH_TIMEOUT(fourth->property("progress").toDouble(), 1.0, 2000);
    }

    void morphShapeFitsTheShorterSide()
    {
        // The animation is stopped at a fixed time, 6 * 650 + 649 = 4549 ms, so the shape is the
        // same in each run.
        auto* root = load(R"(
MorphShapeItem {
    x: 20; y: 20; width: 160; height: 80; color: Theme.primary
    animation: ShapeMorphAnimation { running: false; elapsed: 6 * 650 + 649 }
})",
            QSize(200, 120));
        QVERIFY(root);
        QImage image = shot(QStringLiteral("morph-wide-box"), 200);
        // In a box of 160 x 80 the shape takes the middle 80 x 80, from x = 40 to 120. So 80 is
        // its centre, while 20 and 140 lie 20 outside it.
        VERIFY_COLOR(image, at(root, { 80, 40 }), theme().primary());
        VERIFY_COLOR(image, at(root, { 20, 40 }), theme().surface()); // outside the centred 80 x 80 square
        VERIFY_COLOR(image, at(root, { 140, 40 }), theme().surface());
    }

    void flagBadges()
    {
        auto* root = load(R"(
Row {
    x: 16; y: 16; spacing: 12
    FlagBadge { objectName: "de"; countryCode: "DE"; label: "Германия"; size: 48 }
    FlagBadge { objectName: "none"; countryCode: ""; label: "Берлин"; size: 48 }
    FlagBadge { objectName: "bad"; countryCode: "../"; label: ""; size: 48 }
    FlagBadge { objectName: "missing"; countryCode: "zz"; label: "Нигде"; size: 48 }
})",
            QSize(280, 80));
        QVERIFY(root);
        QImage image = shot(QStringLiteral("flags-circle"), 200);
        auto* de = child<QQuickItem>("de");
        QVERIFY(qRed(image.pixel(at(de, { 24, 24 }))) > 150); // the red band
        // From the centre of the 48-pixel circle this point is 21 away on both axes, about 30,
        // which is beyond the radius of 24.
        VERIFY_COLOR(image, at(de, { 3, 3 }), theme().surface()); // cut to the circle
        // Near the top, above the letter, so the fallback's fill is measured and not its text.
        VERIFY_COLOR(image, at(child<QQuickItem>("none"), { 24, 5 }), theme().primaryContainer());
        // A code that is not a country code gets the same fallback as an empty one and is not
        // looked up as a flag.
        VERIFY_COLOR(image, at(child<QQuickItem>("bad"), { 24, 5 }), theme().primaryContainer());
        // No such flag: an empty area of the badge's size.
        auto* missing = child<QQuickItem>("missing");
        QCOMPARE(missing->width(), 48.0);
        VERIFY_COLOR(image, at(missing, { 24, 24 }), theme().surface());

        // The shape is changed on the engine's singleton while the badges are on show, so they
        // have to follow without being created again.
        m_engine->singletonInstance<QObject*>(qmlTypeId("Vorn.Look", 1, 0, "IconShapes"))
            ->setProperty("activeIconShapeId", "square");
        image = shot(QStringLiteral("flags-square"), 200);
        QVERIFY(qRed(image.pixel(at(de, { 24, 24 }))) > 150);
        // This point is 19 and 16 from the centre, about 24.8, just outside the circle of radius
        // 24. It can differ from the surface just because the new shape reaches further out.
        QVERIFY(!near(image.pixel(at(de, { 5, 40 })), theme().surface())); // the square keeps more of its corners
    }

    void toastOverlay()
    {
        auto* root = load("ToastOverlay {}", QSize(400, 200));
        QVERIFY(root);
        // The overlay places the toast by its own size, which the window does not set for it.
        root->setSize(QSizeF(400, 200));
        // Puts the toast on the same test clock as the animations, before the first one is shown.
        ToastHost::of(*m_engine)->setClock(&test::useAnimationClock().uiClock());
        ToastHost::of(*m_engine)->showToast(QStringLiteral("Ссылка скопирована"));
        QImage image = shot(QStringLiteral("toast-success"), 900);
        // Gives (24, 174): the bar is 368 wide, 184 on each side of the middle at 200, and ends 16
        // above the bottom. The point is 8 in from its left edge and 10 up, clear of icon and
        // text.
        const QPoint bar(200 - 184 + 8, 200 - 16 - 10);
        VERIFY_COLOR(image, bar, theme().inverseSurface());
        // Gives (32, 158), inside the icon's badge, 4 in from its left edge.
        VERIFY_COLOR(image, QPoint(200 - 184 + 12 + 4, 200 - 16 - 26), theme().inversePrimary());
        // Both calls pass nothing but a text, so the error look has to come from the message
        // itself. The longer settling time covers the change from the first toast to this one.
        ToastHost::of(*m_engine)->showToast(QStringLiteral("Не удалось обновить подписку"));
        image = shot(QStringLiteral("toast-error"), 1200);
        VERIFY_COLOR(image, QPoint(200 - 184 + 12 + 4, 200 - 16 - 26), theme().errorContainer());
    }

    void switchSliderDialog()
    {
        auto* root = load(R"(
Item {
    anchors.fill: parent
    Column {
        x: 16; y: 16; spacing: 16
        VornSwitch { objectName: "on"; checked: true }
        VornSwitch { objectName: "off" }
        VornSlider { objectName: "slider"; width: 200; value: 0.5 }
    }
    VornDialog { objectName: "dialog"; title: "Удалить подписку?"
        Text { text: "Локации пропадут из списка."; color: Theme.onSurfaceVariant } }
})",
            QSize(400, 360));
        QVERIFY(root);
        // A dialog is a popup and not an item, so it is looked up as a plain object.
        auto* dialog = m_root->findChild<QObject*>("dialog");
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        QImage image = shot(QStringLiteral("switch-slider-dialog"), 500);
        // The open dialog dims what is behind it, so the switch shows its primary colour under 32
        // % of scrim.
        const QColor scrimmed = over(theme().scrim(), 0.32, theme().primary());
        VERIFY_COLOR(image, at(child<QQuickItem>("on"), { 8, 16 }), scrimmed);
        QVERIFY(dialog->property("visible").toBool());
        // The middle of the 400 x 360 window, where the dialog is centred.
        VERIFY_COLOR(image, QPoint(200, 180), theme().surfaceContainerHigh());
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
