/*
 * Loads inline QML through a prepared engine and reads the results back as properties from C++.
 * One check creates plain objects and compares a theme colour seen in QML with the Theme of the
 * same engine. The other drives a stack view through one push and one pop and looks at the page
 * only after the view has settled. In both, the engine has to outlive what is created in it, which
 * the order of the locals ensures.
 */
#include "look/theme.h"
#include "peers/eventwait.h"
#include "platform/qmlengine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

// The Look module's QML files and its theme singleton load in a prepared engine.
class TestQmlModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsFilesAndTypes()
    {
        QQmlEngine engine;
        vorn::prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vorn.Look\nUiScaleBox { width: 100; height: 50; uiScale: 0.5;"
                          " property color probe: Theme.primary; property var transitions: DesktopPageTransition {} }",
            QUrl("qrc:/t.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // 100 px of width at a scale of 0.5 give 100 / 0.5 = 200 logical units.
        QCOMPARE(object->property("logicalWidth").toDouble(), 200.0);
        QCOMPARE(object->property("probe").value<QColor>(), vorn::Theme::of(engine)->primary());
        QCOMPARE(object->property("probe").value<QColor>().rgba(), 0xFF006874u);
    }

    // The desktop page transitions run in a stack view and leave the new page in place.
    void desktopTransitionsPushAndPop()
    {
        QQmlEngine engine;
        vorn::prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vorn.Look
Window {
    width: 200; height: 100; visible: true
    property alias stack: stack
    DesktopPageTransition { id: transitions; pageWidth: stack.width; forwardDuration: 60; reverseDuration: 60 }
    StackView {
        id: stack
        anchors.fill: parent
        pushEnter: transitions.pushEnter
        pushExit: transitions.pushExit
        popEnter: transitions.popEnter
        popExit: transitions.popExit
        initialItem: Rectangle { objectName: "first"; color: "red" }
    }
    Component { id: second; Rectangle { objectName: "second"; color: "blue" } }
    function pushSecond() { stack.push(second) }
    function popPage() { stack.pop() }
}
)",
            QUrl("qrc:/stack.qml"));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        QObject* stack = window->property("stack").value<QObject*>();
        QMetaObject::invokeMethod(window.get(), "pushSecond");
        // While the transition runs, position, opacity and scale may not have reached their end
        // values, so the checks wait for busy to drop.
        VORN_TRY_COMPARE(stack->property("busy").toBool(), false);
        auto* top = stack->property("currentItem").value<QQuickItem*>();
        QCOMPARE(top->objectName(), QStringLiteral("second"));
        QCOMPARE(top->x(), 0.0);
        QCOMPARE(top->opacity(), 1.0);
        QCOMPARE(top->scale(), 1.0);
        QMetaObject::invokeMethod(window.get(), "popPage");
        VORN_TRY_COMPARE(stack->property("busy").toBool(), false);
        // Fetched anew, since the stack view may destroy the popped page and leave the old pointer
        // dangling.
        top = stack->property("currentItem").value<QQuickItem*>();
        QCOMPARE(top->objectName(), QStringLiteral("first"));
        QCOMPARE(top->x(), 0.0);
    }
};

// The window in the stack check needs a GUI application, which the guiless main does not create.
QTEST_MAIN(TestQmlModule)
#include "tst_qmlmodule.moc"
