import QtQuick
import Vorn.Settings
import Vorn.Look

// A row's icon on a 40 px rounded box.
Rectangle {
    property string icon
    property color fill: Theme.secondaryContainer
    property color iconColor: Theme.onSecondaryContainer

    width: 40
    height: 40
    radius: 16
    color: fill
    Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }

    Text {
        anchors.centerIn: parent
        text: parent.icon
        color: parent.iconColor
        font.family: Theme.iconFontFamily
        font.pixelSize: 22
        Behavior on color { ColorAnimation { duration: 350 } }
    }
}
