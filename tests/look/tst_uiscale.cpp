/*
 * Covers the interface scale from the stored setting to pixels: the effective factor per platform,
 * the screen description handed to a scaled child, and a UiScaleBox built from QML. The common
 * rule is that the child is laid out on a screen of the real size divided by the scale and then
 * painted back multiplied by it, so both steps must cancel out. The first and last tests are
 * tables whose _data slot supplies one row per run.
 */
#include "look/uiscale.h"
#include "platform/qmlengine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace vorn;

class TestUiScale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void effectiveScale_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("android");
        QTest::addColumn<bool>("tv");
        QTest::addColumn<double>("expected");
        QTest::newRow("desktop") << 1.0 << false << false << 1.0;
        QTest::newRow("phone") << 1.0 << true << false << 0.85;
        QTest::newRow("tv") << 1.2 << true << true << 1.2;
        // A phone takes 0.85 of the stored value, so 1.4 becomes 1.4 x 0.85 = 1.19; a TV is exempt
        // although its android flag is set too.
        QTest::newRow("phone large") << 1.4 << true << false << 1.19;
        // Imported values outside the slider's range are used as they are.
        QTest::newRow("desktop beyond range") << 2.0 << false << false << 2.0;
        QTest::newRow("phone below range") << 0.5 << true << false << 0.425;
    }
    void effectiveScale()
    {
        QFETCH(double, stored);
        QFETCH(bool, android);
        QFETCH(bool, tv);
        QFETCH(double, expected);
        QCOMPARE(effectiveUiScale(stored, android, tv), expected);
    }

    void mediaOfTheScaledChild()
    {
        MediaDescription media;
        media.size = QSizeF(1000, 600);
        media.devicePixelRatio = 2;
        media.safeArea = QMarginsF(0, 28, 0, 14);
        media.viewInsets = QMarginsF(0, 0, 0, 280);
        media.gestureInsets = QMarginsF(7, 0, 7, 21);
        media.textScale = 1.3;

        const MediaDescription child = scaledMedia(media, 0.7);
        // The child's screen is 1000 / 0.7 = 1428.57 wide, while the pixel ratio goes the other
        // way, 2 x 0.7 = 1.4. The text scale is left alone.
        QVERIFY(qFuzzyCompare(child.size.width(), 1428.5714285714287));
        QVERIFY(qFuzzyCompare(child.devicePixelRatio, 1.4));
        QCOMPARE(child.textScale, 1.3);
        // Painted back at 0.7, the insets cover the same real pixels.
        QVERIFY(qFuzzyCompare(child.safeArea.top() * 0.7, 28));
        QVERIFY(qFuzzyCompare(child.viewInsets.bottom() * 0.7, 280));
        QVERIFY(qFuzzyCompare(child.gestureInsets.left() * 0.7, 7));

        // Scales very near 1 count as unit and hand the media back unchanged: 0.0005 away is still
        // unit, 0.002 away is not.
        QCOMPARE(scaledMedia(media, 1.0005), media);
        QVERIFY(isUnitScale(0.9995));
        QVERIFY(!isUnitScale(0.998));
    }

    void scaleBoxLaysOutOnTheLogicalScreen_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("logicalWidth");
        QTest::addColumn<bool>("clips");
        QTest::newRow("unit") << 1.0 << 1000.0 << false;
        QTest::newRow("smaller") << 0.7 << 1000 / 0.7 << true;
        QTest::newRow("larger") << 1.25 << 800.0 << true;
    }
    void scaleBoxLaysOutOnTheLogicalScreen()
    {
        QFETCH(double, scale);
        QFETCH(double, logicalWidth);
        QFETCH(bool, clips);
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vorn.Look\n"
                          "UiScaleBox { width: 1000; height: 500; insetBottom: 70;"
                          " Item { objectName: 'child'; anchors.fill: parent } }",
            QUrl("qrc:/box.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // Set after creation, so the box has to lay its child out anew when the property changes.
        object->setProperty("uiScale", scale);
        auto* child = object->findChild<QQuickItem*>("child");
        QVERIFY(child);
        QVERIFY(std::abs(child->width() - logicalWidth) < 1e-6);
        // The box is 1000 by 500, so the logical height is half the logical width at each scale.
        QVERIFY(std::abs(child->height() - logicalWidth / 2) < 1e-6);
        QCOMPARE(object->property("clip").toBool(), clips);
        // At 0.7 the logical inset is 70 / 0.7 = 100, and 100 x 0.7 gives the real 70 again.
        QVERIFY(qFuzzyCompare(object->property("logicalInsetBottom").toDouble() * (clips ? scale : 1), 70));
        // Painted back to the real size, from the top-left corner (item transforms are single precision).
        const QPointF corner
            = child->mapToItem(qobject_cast<QQuickItem*>(object.get()), QPointF(child->width(), child->height()));
        QVERIFY(std::abs(corner.x() - 1000) < 1e-3);
        QVERIFY(std::abs(corner.y() - 500) < 1e-3);
    }
};

// Quick items need a GUI application, which the guiless main does not create.
QTEST_MAIN(TestUiScale)
#include "tst_uiscale.moc"
