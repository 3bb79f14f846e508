#include "look/theme.h"
#include "platform/qmlengine.h"

#include <QQmlComponent>
#include <QQmlEngine>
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
        QCOMPARE(object->property("logicalWidth").toDouble(), 200.0);
        QCOMPARE(object->property("probe").value<QColor>(), vorn::Theme::of(engine)->primary());
        QCOMPARE(object->property("probe").value<QColor>().rgba(), 0xFF006874u);
    }
};

QTEST_MAIN(TestQmlModule)
#include "tst_qmlmodule.moc"
