import QtQuick
import QtQuick.Controls
import Vorn.Look

// A round icon button with a tooltip.
Rectangle {
    id: button

    property string symbol
    property string tip
    property bool active: true
    property color iconColor: Theme.onSurfaceVariant
    signal clicked()

    implicitWidth: 44
    implicitHeight: 44
    radius: width / 2
    color: mouse.containsMouse && active ? Qt.rgba(iconColor.r, iconColor.g, iconColor.b, 0.08) : "transparent"
    opacity: active ? 1 : 0.38

    Text {
        anchors.centerIn: parent
        text: button.symbol
        font.family: Theme.iconFontFamily
        font.pixelSize: 24
        color: button.iconColor
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.active
        onClicked: button.clicked()
    }
    ToolTip.visible: mouse.containsMouse && tip.length > 0
    ToolTip.text: tip
}
