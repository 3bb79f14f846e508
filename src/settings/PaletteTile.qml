import QtQuick
import Vorn.Look
import Vorn.Settings

// One palette: its preview, its name and a check while chosen. On TV the
// tile takes the focus, shows the focus ring and asks to be brought into view.
Item {
    id: tile

    property string paletteId
    property string name
    property bool selected: false
    property bool dark: false
    property color customSeed: "#FF7B2CBF"
    property bool tv: false
    property real nameHeight: 0
    readonly property alias focusItem: body
    readonly property real radius: selected ? 24 : 12
    signal tapped()
    signal focusGained()

    function activate() {
        Haptics.hapticTap();
        tile.tapped();
    }

    FocusRing {
        anchors.fill: parent
        radius: tile.radius
        inset: -3

        Rectangle {
            id: body
            objectName: "paletteTileBody"
            width: tile.width
            height: tile.height
            radius: tile.radius
            color: tile.selected ? Theme.secondaryContainer : Theme.surfaceContainerHigh
            clip: true
            activeFocusOnTab: tile.tv
            Behavior on radius { NumberAnimation { duration: 200 } }
            Behavior on color { ColorAnimation { duration: 200 } }

            onActiveFocusChanged: if (activeFocus && tile.tv) tile.focusGained()
            Keys.onReturnPressed: tile.activate()
            Keys.onEnterPressed: tile.activate()
            Keys.onSpacePressed: tile.activate()

            Item {
                id: previewArea
                x: 10
                y: 10
                width: parent.width - 20
                height: parent.height - 18 - 8 - nameRow.height

                PalettePreview {
                    // On TV it keeps the miniature's proportions, centred.
                    readonly property real fitWidth: Math.min(previewArea.width, previewArea.height * 0.62)
                    width: tile.tv ? fitWidth : previewArea.width
                    height: tile.tv ? fitWidth / 0.62 : previewArea.height
                    anchors.centerIn: parent
                    paletteId: tile.paletteId
                    dark: tile.dark
                    customSeed: tile.customSeed
                }
            }

            Row {
                id: nameRow
                x: 10
                y: previewArea.y + previewArea.height + 8
                width: parent.width - 20
                // Off TV the row keeps the room of its two lines, so that a name
                // that wraps does not shrink its preview out of line with the others.
                height: tile.tv ? Math.max(tile.nameHeight, nameText.implicitHeight) : Math.max(Math.ceil(2 * nameMetrics.height), 20)
                FontMetrics {
                    id: nameMetrics
                    font: nameText.font
                }

                Item { width: 4; height: 1 }
                Text {
                    id: nameText
                    anchors.verticalCenter: parent.verticalCenter
                    width: nameRow.width - 4 - (check.visible ? check.width : 0)
                    text: tile.name
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    maximumLineCount: tile.tv ? 4 : 2
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: tile.tv ? Theme.titleMedium.pixelSize : Theme.titleSmall.pixelSize
                    font.weight: Font.Bold
                }
                Text {
                    id: check
                    objectName: "paletteCheck"
                    visible: tile.selected
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue668"
                    color: Theme.onSecondaryContainer
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 20
                }
            }
        }
    }

    TapHandler { onTapped: tile.activate() }
}
