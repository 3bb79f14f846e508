import QtQuick
import Vorn.Look
import Vorn.Updates

// The sheet's icon: the loader while a download runs, otherwise an arrow on
// a shape that morphs from the nine-sided cookie to the sunny shape and back.
Item {
    id: icon

    property real value: 0 // the 2.4 s animation, forth and back
    property bool busy: false

    implicitWidth: 96
    implicitHeight: 96
    scale: 0.6
    Component.onCompleted: scale = 1
    Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1] } }

    Item {
        id: shapeFace
        anchors.fill: parent
        opacity: icon.busy ? 0 : 1
        scale: icon.busy ? 0.8 : 1
        Behavior on opacity { NumberAnimation { duration: 350 } }
        Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1] } }

        CookieSunnyItem {
            anchors.fill: parent
            color: Theme.primaryContainer
            position: UpdateCurves.standard(icon.value)
            rotationDegrees: icon.value * 40
        }
        Text {
            anchors.centerIn: parent
            text: "\ue5db" // arrow downward
            color: Theme.onPrimaryContainer
            font.family: Theme.iconFontFamily
            font.pixelSize: 40
        }
    }
    LoadingIndicator {
        anchors.centerIn: parent
        size: 96
        visible: opacity > 0
        opacity: icon.busy ? 1 : 0
        scale: icon.busy ? 1 : 0.8
        Behavior on opacity { NumberAnimation { duration: 350 } }
        Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1] } }
    }
}
