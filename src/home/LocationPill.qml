import QtQuick
import Vorn.Look

// The selected location on the pane: its flag and display name in a pill
// over the translucent surface.
Rectangle {
    id: pill
    objectName: "locationPill"

    property string countryCode
    property string displayName
    property real maxWidth: 380

    implicitHeight: 46
    implicitWidth: Math.min(maxWidth, row.implicitWidth + 24)
    radius: height / 2
    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.72)

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        spacing: 10
        FlagBadge {
            anchors.verticalCenter: parent.verticalCenter
            countryCode: pill.countryCode
            label: pill.displayName
            size: 30
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, pill.maxWidth - 24 - 40)
            text: pill.displayName
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleSmall.pixelSize
            font.weight: Font.Bold
            color: Theme.onSurface
        }
    }
}
