import QtQuick
import Vorn.Look
import Vorn.Settings

// The tap area of a tile. Inside a group tile it also drives the tile's press
// spring and paints its ink on the tile's surface, inside the tile's clip;
// outside one it only taps, with its own ink.
Item {
    id: area

    default property alias content: holder.data
    readonly property Item scope: SettingsGroupScope.tile
    readonly property var surface: scope ? scope.surface : ownInk
    readonly property bool pressed: mouse.pressed

    signal tapped()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    activeFocusOnTab: true

    function pressAt(x, y) {
        if (scope)
            scope.pressState.press();
        const surfaceItem = area.surface;
        const p = area.mapToItem(surfaceItem, x, y);
        const dx = Math.max(p.x, surfaceItem.width - p.x);
        const dy = Math.max(p.y, surfaceItem.height - p.y);
        fade.stop();
        surfaceItem.rippleCenter = Qt.point(p.x, p.y);
        surfaceItem.rippleOpacity = 0.12;
        surfaceItem.highlight = 0.06;
        grow.to = Math.sqrt(dx * dx + dy * dy);
        grow.restart();
    }
    function releasePress() {
        if (scope)
            scope.pressState.release();
        fade.restart();
    }

    SettingsTileSurface {
        id: ownInk
        anchors.fill: parent
        visible: !area.scope
        color: "transparent"
        inkColor: Theme.onSurface
    }

    NumberAnimation {
        id: grow
        target: area.surface
        property: "rippleRadius"
        from: 0
        duration: 280
        easing.type: Easing.OutCubic
    }
    ParallelAnimation {
        id: fade
        NumberAnimation { target: area.surface; property: "rippleOpacity"; to: 0; duration: 220 }
        NumberAnimation { target: area.surface; property: "highlight"; to: 0; duration: 220 }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        z: -1 // controls of the content (a switch) take their own presses
        cursorShape: Qt.PointingHandCursor
        onPressed: function(event) { area.pressAt(event.x, event.y) }
        onReleased: area.releasePress()
        onCanceled: area.releasePress()
        onClicked: {
            area.forceActiveFocus(Qt.MouseFocusReason);
            area.tapped();
        }
    }

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true;
            area.tapped();
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
        visible: area.activeFocus && SharedControls.keyboardHighlight
    }
}
