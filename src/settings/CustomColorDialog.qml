import QtQuick
import Vorn.Look
import Vorn.Settings

// "Свой цвет": a hue and a saturation at lightness 0.5, with the miniature in
// that colour; "Выбрать" closes with the colour's ARGB value.
Item {
    id: root
    objectName: "customColorDialog"

    property var sheet
    property color initial: "#FF7B2CBF"
    readonly property alias state: colour

    implicitHeight: column.implicitHeight + 16

    CustomColorState {
        id: colour
        initial: root.initial
    }

    Column {
        id: column
        x: 24
        width: parent.width - 48
        spacing: 8

        Text {
            text: "Свой цвет"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleLarge.pixelSize
            font.weight: Font.ExtraBold
        }
        Item {
            width: parent.width
            height: 220
            PalettePreview {
                objectName: "customColorPreview"
                anchors.centerIn: parent
                width: 140
                height: parent.height
                paletteId: "custom"
                customSeed: colour.color
                dark: Theme.dark
            }
        }
        Text {
            text: "Оттенок"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.labelLarge.pixelSize
            font.weight: Font.Medium
        }
        VornSlider {
            objectName: "hueSlider"
            width: parent.width
            from: 0; to: 359
            value: colour.hue
            onMoved: colour.hue = value
        }
        Text {
            text: "Насыщенность"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.labelLarge.pixelSize
            font.weight: Font.Medium
        }
        VornSlider {
            objectName: "saturationSlider"
            width: parent.width
            from: 0; to: 1
            value: colour.saturation
            onMoved: colour.saturation = value
        }
        Item { width: 1; height: 8 }
        AppButton {
            objectName: "customColorChoose"
            width: parent.width
            height: 48
            label: "Выбрать"
            tone: VornButtonTone.Filled
            pressAction: function() { if (root.sheet) root.sheet.close(colour.argb) }
        }
    }
}
