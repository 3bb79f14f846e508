import QtQuick
import Vorn.Settings
import Vorn.Look

// A section in the sidebar: a pill, filled while it is the current section.
Item {
    id: item

    property string icon
    property string title
    property bool selected: false
    signal tapped()

    height: 44 + 4
    activeFocusOnTab: true
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true;
            item.tapped();
        }
    }

    Rectangle {
        width: parent.width
        height: 44
        radius: 22
        color: item.selected ? Theme.secondaryContainer
                             : mouse.containsMouse ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.05)
                                                   : "transparent"
        border.width: item.activeFocus && SharedControls.keyboardHighlight ? 2 : 0
        border.color: Theme.primary
        Behavior on color { ColorAnimation { duration: 280; easing.type: Easing.OutCubic } }

        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.icon
                color: item.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                font.family: Theme.iconFontFamily
                font.pixelSize: 22
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.title
                color: item.selected ? Theme.onSecondaryContainer : Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: item.selected ? Font.ExtraBold : Font.DemiBold
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: item.tapped()
        }
    }
}
