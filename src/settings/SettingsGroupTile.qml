import QtQuick
import Vorn.Look
import Vorn.Settings

// One tile of a group: a flat surface whose rounded clip softens while the
// tile is held (the press value of its own spring), holding the tile.
// Descendants find it through SettingsGroupScope.tile.
Item {
    id: root

    readonly property bool isSettingsGroupTile: true
    property real topLeftRadius: 24
    property real topRightRadius: 24
    property real bottomLeftRadius: 24
    property real bottomRightRadius: 24
    // The tile it wraps; it is put inside and stretched to the width.
    property Item child: null
    default property alias content: slot.data
    readonly property alias pressState: press
    readonly property alias surface: surface

    implicitWidth: child ? child.implicitWidth : slot.childrenRect.width
    implicitHeight: child ? child.implicitHeight : slot.childrenRect.height

    onChildChanged: {
        if (!child)
            return;
        child.parent = slot;
        child.width = Qt.binding(function() { return slot.width; });
    }
    Component.onCompleted: if (child && child.parent !== slot) childChanged()

    SettingsGroupTileState { id: press }

    SettingsTileSurface {
        id: surface
        objectName: "tileSurface"
        anchors.fill: parent
        color: Theme.surfaceContainerHigh
        inkColor: Theme.onSurface
        topLeftRadius: root.topLeftRadius
        topRightRadius: root.topRightRadius
        bottomLeftRadius: root.bottomLeftRadius
        bottomRightRadius: root.bottomRightRadius
        pressValue: press.pressValue
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Item {
        id: slot
        anchors.fill: parent
    }
}
