import QtQuick
import Vorn.Look

// A palette's miniature home screen in a box of its surface colour with a
// faint outline.
Rectangle {
    id: box

    property string paletteId
    property bool dark: false
    property color customSeed: "#FF7B2CBF"

    radius: 18
    color: preview.surface
    border.width: 1.5
    border.color: Qt.rgba(preview.outlineVariant.r, preview.outlineVariant.g, preview.outlineVariant.b, 0.6)
    clip: true

    PalettePreviewPainter {
        id: preview
        anchors.fill: parent
        anchors.margins: 1.5
        paletteId: box.paletteId
        dark: box.dark
        customSeed: box.customSeed
    }
}
