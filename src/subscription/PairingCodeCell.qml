import QtQuick
import Vorn.Look

// One character of the pairing code: it rises into place after 60 ms times
// its index and pulses whenever the command is copied.
Rectangle {
    id: cell

    property string character
    property int index: 0
    property int copyCount: 0
    property real entrance: 0
    property real pulse: 1

    height: width * 1.18
    radius: 16
    color: Theme.surfaceContainerHighest
    opacity: entrance
    scale: (0.7 + 0.3 * entrance) * pulse
    transform: Translate { y: (1 - cell.entrance) * 18 }

    Text {
        anchors.centerIn: parent
        text: cell.character
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(cell.width * 0.62)
        font.weight: Font.ExtraBold
    }

    Timer {
        id: enter
        interval: 60 * cell.index
        running: true
        onTriggered: cell.entrance = 1
    }
    Behavior on entrance { SpringAnimation { spring: 3.2; damping: 0.32; epsilon: 0.002 } }

    onCopyCountChanged: pulseDelay.restart()
    Timer {
        id: pulseDelay
        interval: 35 * cell.index
        onTriggered: shrink.restart()
    }
    SequentialAnimation {
        id: shrink
        NumberAnimation { target: cell; property: "pulse"; to: 0.86; duration: 90 }
        SpringAnimation { target: cell; property: "pulse"; to: 1; spring: 5; damping: 0.3; epsilon: 0.002 }
    }
    Component.onDestruction: { enter.stop(); pulseDelay.stop(); shrink.stop() }
}
