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
        anchors.fill: parent
        // The path is scaled, not the item, so curves are flattened at the
        // drawn size; the software renderer smooths edges itself, the GPU one
        // through a multisampled layer.
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.smooth: true
        ShapePath {
            scale: Qt.size(mark.size / 24, mark.size / 24)
            fillColor: mark.tint
            fillRule: ShapePath.OddEvenFill
            strokeWidth: -1
            strokeColor: "transparent"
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
