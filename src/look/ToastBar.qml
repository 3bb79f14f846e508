import QtQuick
import Vorn.Look

// The toast's message bar: a tinted icon circle that pops in and the message.
// The tone is "success", "error" or "info"; empty guesses it from the message.
// Plain, it is the platform's ordinary snack bar: the message alone.
Rectangle {
    id: root
    objectName: plain ? "plainSnackBar" : "toastBar"

    property string message
    property string tone
    property bool plain: false
    readonly property string effectiveTone: tone.length > 0 ? tone : ToastHost.guessTone(message)

    function popIn() { pop.restart() }

    implicitWidth: 360
    implicitHeight: plain ? text.implicitHeight + 28 : Math.max(32, text.implicitHeight) + 20
    radius: plain ? 4 : 12
    clip: true
    color: Theme.inverseSurface

    readonly property color circleColor: effectiveTone === "success" ? Theme.inversePrimary
        : effectiveTone === "error" ? Theme.errorContainer
        : Qt.rgba(Theme.onInverseSurface.r, Theme.onInverseSurface.g, Theme.onInverseSurface.b, 0.16)
    readonly property color iconColor: effectiveTone === "success" ? Theme.onPrimaryContainer
        : effectiveTone === "error" ? Theme.onErrorContainer
        : Theme.onInverseSurface

    Rectangle {
        id: circle
        visible: !root.plain
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 16
        color: root.circleColor
        Text {
            anchors.centerIn: parent
            text: ToastHost.iconFor(root.effectiveTone, root.message)
            font.family: Theme.iconFontFamily
            font.pixelSize: 18
            color: root.iconColor
        }
        NumberAnimation on scale {
            id: pop
            from: 0.3; to: 1.0; duration: 650
            easing.type: Easing.OutElastic; easing.amplitude: 1.0; easing.period: 0.4
        }
    }

    Text {
        id: text
        anchors.left: root.plain ? parent.left : circle.right
        anchors.leftMargin: root.plain ? 16 : 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.message
        wrapMode: Text.Wrap
        color: Theme.onInverseSurface
        font.family: Theme.fontFamily
        font.pixelSize: root.plain ? 14 : 16
        font.weight: root.plain ? Font.Normal : Font.DemiBold
        lineHeight: root.plain ? 1.0 : 1.25
    }
}
