import QtQuick
import Vorn.Look

// One item of the chain builder's entrance: it plays its share of the
// screen's 1100 ms entrance, fading in and rising from 0.18 of its height.
Item {
    id: root

    default property alias content: holder.data
    property int index: 0
    property var interval: ({ start: 0, end: 1 })
    property real progress: 0
    readonly property real entranceMs: 1100

    width: parent ? parent.width : 0
    implicitHeight: holder.childrenRect.height
    height: implicitHeight

    Item {
        id: holder
        width: parent.width
        height: parent.height
        opacity: root.progress
        transform: Translate { y: (1 - root.progress) * 0.18 * holder.height }
    }

    SequentialAnimation {
        id: run
        PauseAnimation { duration: root.interval.start * root.entranceMs }
        NumberAnimation {
            target: root; property: "progress"; from: 0; to: 1
            duration: (root.interval.end - root.interval.start) * root.entranceMs
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
        }
    }
    function play() { run.restart() }
    Component.onCompleted: run.start()
}
