import QtQuick
import QtQuick.Shapes
import Vorn.Look

// A service's mark in one colour: its logo path, or a generic site icon.
Item {
    id: mark
    property real size: 18
    property string logo
    property color tint: Theme.onSurface
    width: size
    height: size

    Shape {
        visible: mark.logo.length > 0
        width: 24
        height: 24
        scale: mark.size / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            fillColor: mark.tint
            fillRule: ShapePath.OddEvenFill
            strokeWidth: -1
            PathSvg { path: mark.logo }
        }
    }
    Text {
        visible: mark.logo.length === 0
        anchors.centerIn: parent
        text: "\ue894"
        font.family: Theme.iconFontFamily; font.pixelSize: mark.size
        color: Theme.onSurfaceVariant
    }
}
