import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Measure

// The newest ten speed tests under the screen's controls; nothing at all
// while the history is empty.
Column {
    id: view
    property alias store: history.store
    visible: history.count > 0
    spacing: 3
    topPadding: 8

    SpeedTestHistoryList { id: history }

    Item {
        width: view.width
        height: 40
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "История"
            font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.ExtraBold
            color: Theme.onSurface
        }
        AppButton {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            width: 120
            tone: VornButtonTone.Outlined
            label: "Очистить"
            pressAction: function() { history.clear() }
        }
    }
    Item { width: 1; height: 1 }

    Repeater {
        model: history
        delegate: Rectangle {
            required property int index
            required property string serverName
            required property string details
            required property string down
            required property string up
            width: view.width
            height: 60
            readonly property bool first: index === 0
            readonly property bool last: index === history.count - 1
            color: Theme.surfaceContainerHigh
            // 20 at the group's outer corners, 6 inside: a rectangle with the
            // small radius covers the inner half (no per-corner radii here).
            radius: first || last ? 20 : 6
            Rectangle {
                visible: parent.first !== parent.last
                width: parent.width
                height: parent.height / 2
                y: parent.first ? parent.height / 2 : 0
                radius: 6
                color: parent.color
            }
            Row {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - rates.width - 12
                    spacing: 2
                    Text {
                        width: parent.width; elide: Text.ElideRight
                        text: serverName
                        font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width; elide: Text.ElideRight
                        text: details
                        font.family: Theme.fontFamily; font.pixelSize: 13; color: Theme.onSurfaceVariant
                    }
                }
                Column {
                    id: rates
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        anchors.right: parent.right
                        text: down
                        font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                        color: Theme.onSurface
                    }
                    Text {
                        anchors.right: parent.right
                        text: up
                        font.family: Theme.fontFamily; font.pixelSize: 13
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
