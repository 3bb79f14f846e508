import QtQuick
import Vorn.Look
import Vorn.Home

// The selected location at the foot of the phone home; a tap opens the picker.
Rectangle {
    id: card
    objectName: "locationCard"

    property string countryCode
    property string displayName
    property string protocol
    property color protocolTone: Theme.outline
    property var ping: undefined
    property bool measuring: false
    property var picker: null
    signal tapped()

    implicitHeight: Math.max(76, row.implicitHeight + 24)
    radius: 28
    color: Theme.surfaceContainer

    Row {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 14 }
        spacing: 14
        FlagBadge {
            anchors.verticalCenter: parent.verticalCenter
            countryCode: card.countryCode
            label: card.displayName
            size: 48
        }
        Column {
            width: row.width - 48 - 44 - 2 * row.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                width: parent.width
                text: card.displayName
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.onSurface
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Row {
                spacing: 8
                LocationProtocolChip {
                    anchors.verticalCenter: parent.verticalCenter
                    label: card.protocol
                    tone: card.protocolTone
                }
                PingBadge {
                    visible: card.measuring || (card.ping !== undefined && card.ping !== null)
                    anchors.verticalCenter: parent.verticalCenter
                    measuring: card.measuring
                    ms: card.ping
                    picker: card.picker
                }
            }
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 44; height: 44; radius: 22
            color: Theme.secondaryContainer
            Text {
                anchors.centerIn: parent
                text: "\ue5d7"
                font.family: Theme.iconFontFamily
                font.pixelSize: 22
                color: Theme.onSecondaryContainer
            }
        }
    }
    TapHandler { onTapped: { Haptics.hapticTap(); card.tapped() } }
}
