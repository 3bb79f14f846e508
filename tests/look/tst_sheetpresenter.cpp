/*
 * Runs SheetPresenter against a real QML window and checks how a sheet opens, ends and is placed.
 * makeWindow builds a scene that supplies the item to present over and the content component;
 * presentInto awaits the presenter and writes the result into an Outcome, which the tests poll
 * while the event loop runs. The open sheet is reached through its frame, found by object name,
 * and from there through its body and the SheetRequest that ends it. Engine and window are members
 * shared by the tests and torn down after each one, window first.
 */
#include "look/sheetpresenter.h"
#include "peers/eventwait.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

// done and value are kept apart because an empty value alone is ambiguous: with done false the
// sheet is still awaited, with done true it was dismissed or could not be shown.
struct Outcome {
    bool done = false;
    std::optional<QVariant> value;
};

// A QCoro task starts at once, so the call runs up to the first real suspension before it returns;
// that is why tests can look for the open sheet on the next line. The outcome is written after
// resuming, so it must outlive the wait, and tests wait for done before they return.
QCoro::Task<> presentInto(
    SheetPresenter* presenter, QQuickItem* context, QQmlComponent* content, SheetKind kind, Outcome* outcome)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("label"), QStringLiteral("Выбор"));
    outcome->value = co_await presenter->present(context, content, properties, kind);
    outcome->done = true;
}

// A window with a screen item and a sheet whose content can close itself.
const char* const kScene = R"(
import QtQuick
Window {
    width: %1; height: 800; visible: true
    property alias screen: screen
    property alias sheetContent: sheetContent
    Item {
        id: screen; anchors.fill: parent
        property int taps: 0
        TapHandler { onTapped: screen.taps++ }
    }
    Component {
        id: sheetContent
        Item {
            objectName: "sheetBody"
            property var sheet
            property string label
            property int taps: 0
            implicitHeight: 200
            TapHandler { onTapped: parent.taps++ }
        }
    }
}
)";

} // namespace

class TestSheetPresenter : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine, so it is destroyed before the engine its QML objects belong to.
    std::unique_ptr<QObject> m_window;

    // Reads an alias on the root object. The pointer belongs to the scene and is valid only until
    // the window is reset.
    QQuickItem* screen() const { return m_window->property("screen").value<QQuickItem*>(); }
    QQmlComponent* content() const { return m_window->property("sheetContent").value<QQmlComponent*>(); }

    void makeWindow(int width)
    {
        // The old window has to go first, because the assignment below destroys the engine it was
        // created with.
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        QQmlComponent component(m_engine.get());
        // Latin-1 is enough since the scene text is plain ASCII; the Cyrillic label reaches the
        // content through the properties map instead. arg fills the %1 in the window's width.
        component.setData(QString::fromLatin1(kScene).arg(width).toUtf8(), QUrl("qrc:/scene.qml"));
        m_window.reset(component.create());
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(m_window.get())));
    }

    // Gives null when no frame is left. A frame may still be found after openCount has dropped to
    // 0, because it stays until its exit has played.
    static QObject* frameOf(SheetPresenter& presenter)
    {
        const auto frames = presenter.findChildren<QObject*>("sheetFrame");
        return frames.isEmpty() ? nullptr : frames.last();
    }

private Q_SLOTS:
    // Qt Test also calls this after a failed test, so the Android flag set by a geometry row
    // cannot leak into the next one.
    void cleanup()
    {
        PlatformFlags::setAndroid(false);
        m_window.reset();
        m_engine.reset();
    }

    // Each way a sheet ends: its content's choice arrives as the value,
    // every dismissal as none.
    void endsWithValueOrNone_data()
    {
        // how selects the branch that ends the sheet; an invalid QVariant in expected means that
        // no value may arrive.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("content chooses") << "close" << QVariant("rename");
        QTest::newRow("content dismisses") << "dismiss" << QVariant();
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("presenter dismisses all") << "all" << QVariant();
    }
    void endsWithValueOrNone()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        makeWindow(1280);
        SheetPresenter presenter;
        Outcome outcome;
        auto task = presentInto(&presenter, screen(), content(), SheetKind::bottomSheet, &outcome);
        // Checked without running the event loop: the sheet counts as open as soon as presentInto
        // returns.
        QCOMPARE(presenter.openCount(), 1);
        QObject* frame = frameOf(presenter);
        QVERIFY(frame);
        VORN_TRY_VERIFY(frame->property("opened").toBool());
        auto* body = frame->property("body").value<QQuickItem*>();
        QVERIFY(body);
        // The label given to present must land in the content's own property of that name, and the
        // content's sheet property must hold the request it can end itself with.
        QCOMPARE(body->property("label").toString(), QStringLiteral("Выбор"));
        auto* request = body->property("sheet").value<SheetRequest*>();
        QVERIFY(request);

        if (how == "close")
            request->close(QStringLiteral("rename"));
        else if (how == "dismiss")
            request->dismiss();
        else if (how == "escape")
            QTest::keyClick(qobject_cast<QQuickWindow*>(m_window.get()), Qt::Key_Escape);
        else
            presenter.dismissAll();
        // Resumed from the event loop, not inside the call that ended it.
        QVERIFY(!outcome.done);
        // Runs the event loop until the coroutine has resumed. Only then is the outcome worth
        // comparing.
        VORN_TRY_VERIFY(outcome.done);
        QCOMPARE(outcome.value.has_value(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(*outcome.value, expected);
        QCOMPARE(presenter.openCount(), 0);
        // The frame plays its exit and goes.
        VORN_TRY_VERIFY(!frameOf(presenter));
    }

    // A tap on the sheet is the sheet's alone: the screen under the modal
    // frame must not see it too.
    void tapStaysInTheSheet()
    {
        makeWindow(1280);
        SheetPresenter presenter;
        Outcome outcome;
        auto task = presentInto(&presenter, screen(), content(), SheetKind::bottomSheet, &outcome);
        QObject* frame = frameOf(presenter);
        QVERIFY(frame);
        VORN_TRY_VERIFY(frame->property("opened").toBool());
        auto* body = frame->property("body").value<QQuickItem*>();
        QVERIFY(body);
        auto* window = qobject_cast<QQuickWindow*>(m_window.get());
        // The click goes to the window, so the body's centre is converted from the body's
        // coordinates to the scene's.
        const QPoint centre = body->mapToScene(QPointF(body->width() / 2, body->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        // Comes before the check on the screen: one tap here proves that the click landed, so a
        // zero below cannot simply mean that it missed.
        VORN_TRY_COMPARE(body->property("taps").toInt(), 1);
        // Gives a tap that reaches the screen late 50 ms to show up before zero is accepted.
        QTest::qWait(50);
        QCOMPARE(screen()->property("taps").toInt(), 0);
        // Ends the sheet so that the coroutine finishes while the local outcome it writes to still
        // exists.
        presenter.dismissAll();
        VORN_TRY_VERIFY(outcome.done);
    }

    // A presenter deleted while a coroutine awaits it resumes that
    // coroutine with no value and takes its frame along.
    void presenterGoneWhileAwaited()
    {
        makeWindow(1280);
        auto presenter = std::make_unique<SheetPresenter>();
        Outcome outcome;
        auto task = presentInto(presenter.get(), screen(), content(), SheetKind::dialog, &outcome);
        // A QPointer turns null when its object is deleted, so the check after the reset shows
        // that the frame goes together with the presenter, with no exit played.
        QPointer<QObject> frame = frameOf(*presenter);
        QVERIFY(frame);
        presenter.reset();
        QVERIFY(!frame);
        VORN_TRY_VERIFY(outcome.done);
        QVERIFY(!outcome.value);
    }

    // A second choice after the first, or a dismissal after a choice, changes nothing.
    void firstEndHolds()
    {
        makeWindow(1280);
        SheetPresenter presenter;
        Outcome outcome;
        auto task = presentInto(&presenter, screen(), content(), SheetKind::dialog, &outcome);
        auto* body = frameOf(presenter)->property("body").value<QQuickItem*>();
        auto* request = body->property("sheet").value<SheetRequest*>();
        // The three calls follow one another with no event loop turn between them, so the
        // coroutine has not resumed yet. The value 1 must already be fixed, or 2 or the dismissal
        // would replace it.
        request->close(1);
        request->close(2);
        request->dismiss();
        VORN_TRY_VERIFY(outcome.done);
        QCOMPARE(outcome.value->toInt(), 1);
    }

    // Nothing to show on (no window): no value at once, nothing left open.
    void noWindowGivesNone()
    {
        makeWindow(1280);
        SheetPresenter presenter;
        Outcome outcome;
        // An item without a parent belongs to no window.
        QQuickItem loose;
        auto task = presentInto(&presenter, &loose, content(), SheetKind::bottomSheet, &outcome);
        // No waiting here: the coroutine must have run to its end inside the presentInto call.
        QVERIFY(outcome.done);
        QVERIFY(!outcome.value);
        QCOMPARE(presenter.openCount(), 0);
    }

    // The expected widths show the rules. A desktop sheet takes 560 or the window width if that is
    // smaller, so 1280 gives 560 and 500 gives 500. A phone dialog is 412 - 364 = 48 narrower than
    // its window, which leaves 24 on each side.
    void geometry_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<double>("width");
        QTest::newRow("desktop sheet, wide window") << 1280 << false << false << 560.0;
        QTest::newRow("desktop sheet, narrow window") << 500 << false << false << 500.0;
        QTest::newRow("phone sheet spans the width") << 412 << true << false << 412.0;
        QTest::newRow("desktop dialog") << 1280 << false << true << 560.0;
        QTest::newRow("phone dialog keeps its margins") << 412 << true << true << 364.0;
    }
    void geometry()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, phone);
        QFETCH(bool, dialog);
        QFETCH(double, width);
        // Set before the window, engine and presenter are made, so they are all created under the
        // row's platform.
        PlatformFlags::setAndroid(phone);
        makeWindow(windowWidth);
        SheetPresenter presenter;
        Outcome outcome;
        auto task = presentInto(
            &presenter, screen(), content(), dialog ? SheetKind::dialog : SheetKind::bottomSheet, &outcome);
        QObject* frame = frameOf(presenter);
        VORN_TRY_VERIFY(frame->property("opened").toBool());
        QCOMPARE(frame->property("width").toDouble(), width);
        // Both kinds are centred across the window: 1280 wide gives (1280 - 560) / 2 = 360.
        QCOMPARE(frame->property("x").toDouble(), (windowWidth - width) / 2);
        const double height = frame->property("height").toDouble();
        // 800 is the scene's fixed height. A dialog is centred in it, while a sheet's lower edge
        // sits on the window's. The height is read from the frame because the table does not fix
        // it.
        if (dialog)
            QCOMPARE(frame->property("y").toDouble(), (800 - height) / 2);
        else
            QCOMPARE(frame->property("y").toDouble() + height, 800.0);
        presenter.dismissAll();
        VORN_TRY_VERIFY(outcome.done);
    }
};

QTEST_MAIN(TestSheetPresenter)
#include "tst_sheetpresenter.moc"
