import QtQuick
import Vorn.Look
import QtQuick.Templates as T

// The switch of every settings screen: a 52 × 32 track, a thumb that grows
// when on. Callers play the tap haptic in their toggled handler.
T.Switch {
    id: control

    implicitWidth: leftPadding + rightPadding + 52
    implicitHeight: 32
    padding: 0

    indicator: Rectangle {
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 52
        height: 32
        radius: 16
        opacity: control.enabled ? 1 : 0.38
        color: control.checked ? Theme.primary : Theme.surfaceContainerHighest
        border.width: control.checked ? 0 : 2
        border.color: Theme.outline
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            property real side: control.pressed ? 28 : control.checked ? 24 : 16
            width: side
            height: side
            radius: side / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : (parent.height - height) / 2
            color: control.checked ? Theme.onPrimary : Theme.outline
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on side { NumberAnimation { duration: 150 } }
        }
    }
    contentItem: Item {}
}
