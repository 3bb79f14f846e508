#include "platform/qmlengine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// The subsystem QML modules are static; this checks that a QML file and a
// C++ type of one of them load in a prepared engine.
class TestQmlModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsFilesAndTypes()
    {
        QQmlEngine engine;
        vorn::prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import Vorn.Look\nPlaceholder { property var probe: LookProbe {} }", QUrl("qrc:/t.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("probe").value<QObject*>()->property("answer").toInt(), 42);
    }
};

QTEST_MAIN(TestQmlModule)
#include "tst_qmlmodule.moc"
