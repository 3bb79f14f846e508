import QtQuick
import Vorn.Look
import Vorn.Home

// The traffic of the current connection at the foot of the pane.
Rectangle {
    id: panel
    objectName: "trafficPanel"

    property alias controller: traffic.controller
    property alias windowVisible: traffic.windowVisible
    readonly property alias model: traffic

    implicitHeight: 62
    radius: 22
    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.72 * dim)
    // Not running, the panel steps back to 0.55; its words stay readable, so
    // the dimming takes the strip and the icons, and the values turn to the
    // secondary text colour.
    property real dim: traffic.running ? 1 : 0.55
    Behavior on dim { NumberAnimation { duration: 350 } }

    TrafficPanelState { id: traffic }

    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { icon: "\uf1e3", value: traffic.downText, label: "загрузка", name: "down" },
                { icon: "\uf1e0", value: traffic.upText, label: "отдача", name: "up" },
                { icon: "\ueff2", value: traffic.totalText, label: "за сессию", name: "total" }
            ]
            delegate: Item {
                required property var modelData
                width: panel.width / 3
                height: panel.height
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.icon
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 20
                        color: Theme.primary
                        opacity: panel.dim
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "traffic-" + modelData.name
                            text: modelData.value
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.titleSmall.pixelSize
                            font.weight: Font.Bold
                            color: traffic.running ? Theme.onSurface : Theme.onSurfaceVariant
                        }
                        Text {
                            text: modelData.label
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.labelSmall.pixelSize
                            font.weight: Font.Medium
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
