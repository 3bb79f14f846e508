import QtQuick
import QtQuick.Shapes
import Vorn.Look

// A small circular progress indicator: a three-quarter ring that turns.
Item {
    id: root

    property real size: 16
    property real stroke: 2
    property color color: Theme.onSurfaceVariant

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        id: ring
        anchors.fill: parent
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.stroke) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimation on rotation {
            from: 0; to: 360; duration: 1000
            loops: Animation.Infinite
            running: root.visible
            paused: running && !root.MotionGate.live
        }
    }
}
