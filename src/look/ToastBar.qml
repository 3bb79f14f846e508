import QtQuick
import Vorn.Look

// The toast's message bar: a tinted icon circle that pops in and the message.
// The tone is "success", "error" or "info"; empty guesses it from the message.
Rectangle {
    id: root

    property string message
    property string tone
    readonly property string effectiveTone: tone.length > 0 ? tone : ToastHost.guessTone(message)

    function popIn() { pop.restart() }

    implicitWidth: 360
    implicitHeight: Math.max(32, text.implicitHeight) + 20
    radius: 12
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
        anchors.left: circle.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.message
        wrapMode: Text.Wrap
        color: Theme.onInverseSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.DemiBold
        lineHeight: 1.25
    }
}
