import QtQuick
import Vorn.Look

// Frame timings over the whole window while the frame-timing switch is on:
// the last frames' intervals as bars and the frames per second.
Item {
    id: overlay
    objectName: "frameTimingOverlay"

    anchors.fill: parent
    z: 1000
    enabled: false // never takes input

    property var intervals: []

    FrameAnimation {
        running: overlay.visible
        onTriggered: {
            const list = overlay.intervals.slice(-59)
            list.push(frameTime * 1000)
            overlay.intervals = list
        }
    }

    Rectangle {
        x: 8
        y: 8
        width: 128
        height: 56
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.6)

        Text {
            x: 8; y: 4
            color: "white"
            font.pixelSize: 11
            font.family: "monospace"
            text: {
                const n = overlay.intervals.length
                if (n === 0)
                    return "— fps"
                let sum = 0
                for (let i = 0; i < n; ++i)
                    sum += overlay.intervals[i]
                return Math.round(1000 * n / Math.max(1, sum)) + " fps"
            }
        }
        Row {
            x: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            height: 32
            spacing: 0
            Repeater {
                model: overlay.intervals
                Rectangle {
                    width: 2
                    height: Math.min(32, modelData)
                    y: 32 - height
                    color: modelData > 17 ? "#ff6b6b" : "#7bd88f"
                }
            }
        }
    }
}
