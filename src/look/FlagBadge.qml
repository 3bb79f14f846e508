import QtQuick
import Vorn.Look

// A location's flag cut to the chosen icon shape, or its initial on the
// primary container when it has no country code.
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
        color: Theme.primaryContainer

        Text {
            anchors.centerIn: parent
            text: FlagCache.badgeInitial(root.label)
            color: Theme.onPrimaryContainer
            font.family: Theme.fontFamily
            font.pixelSize: 0.4 * root.size
            font.weight: Font.Bold
        }
    }
}
