import QtQuick
import Vorn.Settings
import Vorn.Look

// A search hit in the sidebar: the entry's icon, title and section.
Item {
    id: row

    property var entry: ({})
    property bool highlighted: false
    signal tapped()

    height: 48 + 2

    Rectangle {
        width: parent.width
        height: 48
        radius: 10
        color: row.highlighted ? Theme.secondaryContainer
                               : mouse.containsMouse ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.05)
                                                     : "transparent"
        Behavior on color { ColorAnimation { duration: 160 } }

        Text {
            id: glyph
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.entry.icon || ""
            color: row.highlighted ? Theme.onSecondaryContainer : Theme.primary
            font.family: Theme.iconFontFamily
            font.pixelSize: 19
        }
        Column {
            anchors.left: glyph.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: row.entry.title || ""
                elide: Text.ElideRight
                color: row.highlighted ? Theme.onSecondaryContainer : Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: row.entry.sectionTitle || ""
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.tapped()
        }
    }
}
