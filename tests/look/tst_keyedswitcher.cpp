#include "platform/qmlengine.h"
#include "peers/eventwait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

// The shared keyed switcher: a key change brings in a child built with the
// new value while the old child keeps its own and leaves.
class TestKeyedSwitcher : public QObject {
    Q_OBJECT

    static QStringList shownTexts(QQuickItem* switcher)
    {
        QStringList texts;
        for (QQuickItem* slot : switcher->childItems())
            for (QQuickItem* child : slot->childItems())
                texts << child->property("text").toString();
        return texts;
    }

private Q_SLOTS:
    void switchesOnKeyChange()
    {
        QQmlEngine engine;
        vorn::prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Vorn.Look
KeyedSwitcher {
    width: 200; height: 40
    duration: 120
    key: "a"
    value: "first"
    delegate: Text { property var value; text: value }
}
)",
            QUrl("qrc:/switcher.qml"));
        std::unique_ptr<QQuickItem> switcher(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(switcher, qPrintable(component.errorString()));
        QCOMPARE(shownTexts(switcher.get()), QStringList { "first" });

        // The same key with a new value builds nothing new; the child follows.
        switcher->setProperty("value", "first again");
        VORN_TRY_COMPARE(shownTexts(switcher.get()), QStringList { "first again" });

        // The value may change before the key: the old child keeps its own.
        switcher->setProperty("value", "second");
        switcher->setProperty("key", "b");
        VORN_TRY_COMPARE(shownTexts(switcher.get()), (QStringList { "first again", "second" }));
        QCOMPARE(switcher->property("current").value<QQuickItem*>()->property("text").toString(), "second");
        VORN_TRY_COMPARE(shownTexts(switcher.get()), QStringList { "second" });
        QCOMPARE(switcher->childItems().first()->opacity(), 1.0);
    }
};

QTEST_MAIN(TestKeyedSwitcher)
#include "tst_keyedswitcher.moc"
