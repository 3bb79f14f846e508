import QtQuick
import Vorn.Look

// A service's mark: a disc in its colour with its initial.
Rectangle {
    property real size: 18
    property string name
    property color tint: Theme.onSurface
    width: size
    height: size
    radius: size / 2
    color: tint
    Text {
        anchors.centerIn: parent
        text: name.length > 0 ? name.charAt(0).toUpperCase() : ""
        font.family: Theme.fontFamily; font.pixelSize: parent.size * 0.6; font.weight: Font.Black
        color: Qt.colorEqual(parent.tint, "#ffffff") ? "black" : "white"
    }
}
