import QtQuick
import Vorn.Look

// A location's flag cut to the chosen icon shape, or its initial on the
// primary container when it has no country code (a neutral surface when
// the user turned themed badges off).
Item {
    id: root

    property string countryCode
    property string label
    property real size: 32
    readonly property bool showsFlag: FlagCache.isCountryCode(countryCode)

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    FlagImage {
        visible: root.showsFlag
        anchors.fill: parent
        countryCode: root.showsFlag ? root.countryCode : ""
        shapeId: IconShapes.activeIconShapeId
    }

    ShapeItem {
        visible: !root.showsFlag
        anchors.fill: parent
        iconShapeId: IconShapes.activeIconShapeId
        objectName: "flagInitial"
        color: IconShapes.themedIcons ? Theme.primaryContainer : Theme.surfaceContainerHighest

        Text {
            anchors.centerIn: parent
            text: FlagCache.badgeInitial(root.label)
            color: IconShapes.themedIcons ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 0.4 * root.size
            font.weight: Font.Bold
        }
    }
}
