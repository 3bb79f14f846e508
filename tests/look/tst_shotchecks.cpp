// The checks every settled screen shot runs: each names the text or control
// at fault with its figure, and a screen's marks and modal layers hold.
#include "platform/qmlengine.h"

#include "peers/shotchecks.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace vorn;
using namespace vorn::test;

// Each row of faults_data is a QML body plus the start of the fault it should raise. faultsOf
// shows the body in a real window and returns what shotFaults reports, and faults compares the
// two.
class TestShotChecks : public QObject {
    Q_OBJECT

    QStringList faultsOf(const QByteArray& body, QSize size = QSize(400, 300))
    {
        // Locals are destroyed in reverse order, so the root item goes before the window that
        // shows it, and the engine goes last.
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQuickWindow window;
        window.resize(size);
        window.setColor(Qt::white);
        QQmlComponent component(&engine);
        // The wrapper brings both imports, so a row can use Text, MouseArea or Popup without
        // naming a module.
        component.setData("import QtQuick\nimport QtQuick.Controls\nItem {\n" + body + "\n}\n",
            QUrl(QStringLiteral("qrc:/check.qml")));
        // A body that does not compile comes back as its error text in the list, so it fails the
        // row with the reason printed.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            return { component.errorString() };
        // An item made by a component has no visual parent yet, and this root has no size of its
        // own. Without the next two calls nothing would be drawn, and anchors.fill in the rows
        // would give zero.
        root->setParentItem(window.contentItem());
        root->setSize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return { QStringLiteral("not shown") };
        // Exposure does not promise settled content; events are handled for 50 ms more before the
        // grab.
        QTest::qWait(50);
        return shotFaults(&window, window.grabWindow());
    }

private Q_SLOTS:
    void faults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fault");
        QTest::newRow("readable") << QByteArray("Rectangle { anchors.fill: parent; color: \"white\"; Text { x: 10; y: "
                                                "10; text: \"Подключено\"; color: \"#222222\"; font.pixelSize: 16 } }")
                                  << QString();
        QTest::newRow("elided") << QByteArray(
            "Rectangle { anchors.fill: parent; color: \"white\"; Text { x: 10; y: 10; width: 60; elide: "
            "Text.ElideRight; text: \"Очень длинная подпись\"; color: \"#222222\" } }")
                                << QStringLiteral("text \"Очень длинная подпись\" is cut");
        // The same cut as the row above, but the text declares mayElide, which lets it be
        // shortened without a fault.
        QTest::newRow("elided name") << QByteArray(
            "Rectangle { anchors.fill: parent; color: \"white\"; Text { property bool mayElide: true; x: 10; y: 10; "
            "width: 60; elide: Text.ElideRight; text: \"Очень длинное имя\"; color: \"#222222\" } }")
                                     << QString();
        // The expected text stops after "2." because only its start is compared; this green on
        // white gives about 2.3.
        QTest::newRow("pale") << QByteArray("Rectangle { anchors.fill: parent; color: \"white\"; Text { x: 10; y: 10; "
                                            "text: \"Без проблем\"; color: \"#3FBF7F\"; font.pixelSize: 16 } }")
                              << QStringLiteral("text \"Без проблем\" has contrast 2.");
        // Opacity has to count: #475f63 on white gives about 6.8 when opaque, but at 0.55 it
        // blends to a grey of about 2.5.
        QTest::newRow("faded") << QByteArray(
            "Rectangle { anchors.fill: parent; color: \"white\"; Text { x: 10; y: 10; opacity: 0.55; text: \"за "
            "сессию\"; color: \"#475f63\"; font.pixelSize: 14 } }")
                               << QStringLiteral("text \"за сессию\" has contrast 2.");
        // #808080 on white gives about 3.9, too little for small text at 4.5 but enough for 28 px
        // under the 3:1 limit.
        QTest::newRow("large on 3:1") << QByteArray(
            "Rectangle { anchors.fill: parent; color: \"white\"; Text { x: 10; y: 10; text: \"Заголовок\"; color: "
            "\"#808080\"; font.pixelSize: 28 } }")
                                      << QString();
        // The lower edge is at 280 + 56 = 336, past the window's 300.
        QTest::newRow("button out") << QByteArray(
            "Rectangle { anchors.fill: parent; color: \"white\"; MouseArea { objectName: \"mainButton\"; x: 100; y: "
            "280; width: 200; height: 56 } }")
                                    << QStringLiteral(
                                           "control mainButton at 100,280 200×56 lies outside the 400×300 window");
        // The geometry of the row above, now inside a Flickable: content that can be scrolled into
        // view is no fault.
        QTest::newRow("scrolled list") << QByteArray(
            "Flickable { anchors.fill: parent; contentHeight: 600; MouseArea { "
            "x: 100; y: 280; width: 200; height: 56 } }")
                                       << QString();
        // #cccccc on white is only about 1.6, yet the open modal popup covers the page, so the
        // text is not judged.
        QTest::newRow("under a modal popup") << QByteArray(
            "Rectangle { anchors.fill: parent; color: \"white\"; Text { x: 10; y: 10; text: \"Под затемнением\"; "
            "color: "
            "\"#cccccc\"; font.pixelSize: 16 } Popup { visible: true; modal: true; x: 100; y: 100; width: 200; height: "
            "100 } }") << QString();
    }
    void faults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, fault);
        const QStringList found = faultsOf(body);
        // An empty expectation demands no faults at all; otherwise a second fault fails the row
        // even when the first one matches.
        if (fault.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        else
            QVERIFY2(found.size() == 1 && found.constFirst().startsWith(fault), qPrintable(found.join(u'\n')));
    }
};

QTEST_MAIN(TestShotChecks)
#include "tst_shotchecks.moc"
