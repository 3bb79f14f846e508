import QtQuick
import Vorn.Look
import Vorn.Measure

// One location's card: flag, name and summary, "Выбрать" when it can be
// chosen, then one row per service for a single location or a wrap of chips.
Rectangle {
    id: card
    objectName: location.key || ""

    // A card of ServicesCheckScreenState: name, display name, country,
    // summary, whether it can be chosen, and its service rows.
    property var location: ({})
    property bool single: false
    signal chosen(string name)

    implicitHeight: column.implicitHeight + 24
    radius: 16
    color: Theme.surfaceContainer

    Column {
        id: column
        x: 14; y: 12
        width: card.width - 24
        spacing: 10
        Item {
            width: parent.width
            height: 40
            FlagBadge {
                id: flag
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                countryCode: card.location.country || ""
                label: card.location.displayName || ""
            }
            Column {
                anchors.left: flag.right
                anchors.leftMargin: 12
                anchors.right: choose.visible ? choose.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    property bool mayElide: true // the location's name
                    width: parent.width; elide: Text.ElideRight
                    text: card.location.displayName || ""
                    font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                    color: Theme.onSurface
                }
                Text {
                    objectName: "cardSummary"
                    width: parent.width; wrapMode: Text.Wrap
                    text: card.location.summary || ""
                    font.family: Theme.fontFamily; font.pixelSize: 12; color: Theme.onSurfaceVariant
                }
            }
            AppButton {
                id: choose
                objectName: "chooseButton"
                visible: card.location.canChoose === true
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth; height: 36
                tone: VornButtonTone.Text
                label: "Выбрать"
                pressAction: function() { card.chosen(card.location.name) }
            }
        }
        Column {
            visible: card.single
            width: parent.width
            Repeater {
                model: card.single ? card.location.rows : []
                delegate: ServiceVerdictRow {
                    required property var modelData
                    width: column.width
                    service: modelData
                }
            }
        }
        Flow {
            visible: !card.single
            width: parent.width
            spacing: 6
            Repeater {
                model: card.single ? [] : card.location.rows
                delegate: ServiceVerdictChip {
                    required property var modelData
                    service: modelData
                }
            }
        }
    }
}
