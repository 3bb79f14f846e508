import QtQuick
import Vorn.Look
import Vorn.Home

// Download and upload rates and the bytes of this session, under the status.
Rectangle {
    id: strip
    objectName: "trafficStrip"

    property alias controller: traffic.controller
    property alias running: traffic.running
    readonly property alias model: traffic

    implicitHeight: 58
    radius: 28
    color: Theme.surfaceContainerHigh

    TrafficStripState { id: traffic }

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
                required property int index
                width: strip.width / 3
                height: strip.height
                Rectangle {
                    visible: index > 0
                    width: 1; height: 26
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.outlineVariant
                    opacity: 0.5
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 12
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 4
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.icon
                            font.family: Theme.iconFontFamily
                            font.pixelSize: 15
                            color: Theme.primary
                        }
                        FadingLabel {
                            objectName: "strip-" + modelData.name
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, strip.width / 3 - 32)
                            text: modelData.value
                            color: Theme.onSurface
                            pixelSize: 14
                            weight: Font.ExtraBold
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
