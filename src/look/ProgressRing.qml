import QtQuick
import QtQuick.Shapes
import Vorn.Look

// The small circular progress indicator: a turning three-quarter arc.
Item {
    id: root

    property real size: 18
    property real stroke: 2
    property color color: Theme.primary

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2; centerY: root.size / 2
                radiusX: (root.size - root.stroke) / 2; radiusY: radiusX
                startAngle: -90; sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1000
            loops: Animation.Infinite
            running: root.visible
            paused: running && !root.MotionGate.live
        }
    }
}
