import QtQuick
import Vorn.Look
import Vorn.Home

// The pane's 172 px round power button for a connection phase.
Item {
    id: button
    objectName: "desktopPowerButton"

    property string phase: "disconnected"
    property bool animated: true
    signal tapped()

    readonly property bool connected: phase === "connected"
    readonly property bool busy: phase === "connecting" || phase === "disconnecting"
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    readonly property color fillColor: connected ? Theme.primary : busy ? Theme.primaryContainer : Theme.surface
    readonly property color iconColor: connected ? Theme.onPrimary : busy ? Theme.onPrimaryContainer : Theme.primary
    readonly property var standard: [0.2, 0, 0, 1, 1, 1]

    implicitWidth: 172
    implicitHeight: 172
    width: 172
    height: 172
    scale: pressed ? 0.95 : hovered ? 1.04 : 1.0
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: button.standard } }

    Accessible.role: Accessible.Button
    Accessible.name: connected ? "Отключить" : "Подключить"

    CircleShadowPainter {
        id: shadow
        anchors.centerIn: parent
        width: 172 + 2 * 72; height: width
        circleRadius: 86
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, button.connected ? 0.45 : 0.18)
        blur: button.connected ? 60 : 28
        spread: button.connected ? 6 : 0
        Behavior on blur { NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: button.standard } }
        Behavior on spread { NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: button.standard } }
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: button.standard } }
    }

    Rectangle {
        id: disc
        objectName: "powerDisc"
        anchors.fill: parent
        radius: width / 2
        color: button.fillColor
        // Stopped, the surface-coloured disc would all but vanish into the
        // dark pane; an outline keeps its edge.
        border.width: 2
        border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, button.connected || button.busy ? 0 : 1)
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: button.standard } }
        Behavior on border.color { ColorAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: button.standard } }
    }

    BusyArcPainter {
        id: arc
        objectName: "busyArc"
        anchors.fill: parent
        color: Theme.primary
        opacity: button.busy ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 260 } }
        // Turned by a transform, never repainted for the spin.
        RotationAnimator on rotation {
            id: spin
            from: 0; to: 360; duration: 1100
            loops: Animation.Infinite
            running: button.busy && button.animated
            paused: running && !button.MotionGate.live
        }
    }

    Text {
        id: icon
        anchors.centerIn: parent
        text: "\ue8ac"
        font.family: Theme.iconFontFamily
        font.pixelSize: 70
        color: button.iconColor
        rotation: button.connected ? 360 : 0
        Behavior on color { ColorAnimation { duration: 350 } }
        Behavior on rotation {
            enabled: button.animated
            NumberAnimation { duration: 620; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] }
        }
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { id: tap; onTapped: button.tapped() }
}
