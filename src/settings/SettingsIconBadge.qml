import QtQuick
import Vorn.Look
import Vorn.Settings

// A tile's icon on a badge: inside a group tile cut to the user's icon shape,
// elsewhere a rounded square; primary colours while active.
Item {
    id: badge

    property string icon
    property bool active: false
    readonly property bool inGroup: SettingsGroupScope.tile !== null

    implicitWidth: inGroup ? 40 : 44
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitHeight

    ShapeItem {
        anchors.fill: parent
        visible: badge.inGroup
        iconShapeId: IconShapes.activeIconShapeId
        color: badge.active ? Theme.primaryContainer : Theme.secondaryContainer
        Behavior on color { ColorAnimation { duration: 220 } }
    }
    Rectangle {
        anchors.fill: parent
        visible: !badge.inGroup
        radius: 15
        color: badge.active ? Theme.primaryContainer : Theme.surfaceContainerHighest
        Behavior on color { ColorAnimation { duration: 220 } }
    }
    Text {
        anchors.centerIn: parent
        text: badge.icon
        font.family: Theme.iconFontFamily
        font.pixelSize: badge.inGroup ? 20 : 23
        color: badge.active ? Theme.onPrimaryContainer
                            : badge.inGroup ? Theme.onSecondaryContainer : Theme.onSurface
    }
}
