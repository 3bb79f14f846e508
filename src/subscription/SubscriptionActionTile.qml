import QtQuick
import Vorn.Look

// A square action of the subscription page; while busy it shows a ring and
// ignores taps.
Rectangle {
    id: tile

    property string icon
    property string label
    property var onTap: null
    property bool busy: false
    readonly property bool pressed: tap.pressed
    readonly property var curve: [0.2, 0, 0, 1, 1, 1]

    height: 96
    radius: pressed ? 16 : 28
    scale: pressed ? 0.96 : 1
    color: Theme.secondaryContainer
    Behavior on radius { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.curve } }
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.curve } }

    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 8
        Item {
            width: parent.width
            height: 32
            Text {
                visible: !tile.busy
                anchors.centerIn: parent
                text: tile.icon
                font.family: Theme.iconFontFamily
                font.pixelSize: 30
                color: Theme.onSecondaryContainer
            }
            LoadingIndicator {
                visible: tile.busy
                anchors.centerIn: parent
                size: 30
                morphing: false
                color: Theme.onSecondaryContainer
            }
        }
        FadingLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.width)
            text: tile.label
            color: Theme.onSecondaryContainer
            pixelSize: 14
            weight: Font.Bold
        }
    }

    TapHandler {
        id: tap
        onTapped: if (!tile.busy && typeof tile.onTap === "function") tile.onTap()
    }
}
