import QtQuick
import QtQuick.Layouts
import Vorn.Look
import Vorn.Settings

// "Внешний вид": the general tab (font, scale, icon shape, list options) and
// the themes tab (light or dark, pure black, the palette tiles).
SettingsPage {
    id: screen
    objectName: "appearanceScreen"

    required property var controller
    property int tab: 0
    readonly property alias state: look

    title: "Внешний вид"

    AppearanceScreenState {
        id: look
        controller: screen.controller
    }

    SegmentedChooser {
        x: 16
        width: parent.width - 32
        options: [ { value: 0, label: "Общие" }, { value: 1, label: "Темы" } ]
        icons: [ "\ue429", "\ue40a" ]
        selected: screen.tab
        onChosen: function(value) { screen.tab = value }
    }

    Column {
        visible: screen.tab === 0
        x: 16
        width: parent.width - 32
        spacing: 12
        topPadding: 12

        SettingsSectionHeader { title: "Шрифт" }
        Row {
            spacing: 8
            Repeater {
                model: look.fonts
                Rectangle {
                    required property var modelData
                    readonly property bool chosen: modelData.id === look.font
                    width: 78; height: 56; radius: 18
                    color: chosen ? Theme.primary : Theme.surfaceContainerHighest
                    Behavior on color { ColorAnimation { duration: 200 } }
                    Text {
                        anchors.centerIn: parent
                        text: "Аа Яя"
                        color: parent.chosen ? Theme.onPrimary : Theme.onSurface
                        font.pixelSize: 16
                        font.weight: modelData.id === "rubik" ? Font.Bold : Font.Medium
                    }
                    TapHandler { onTapped: look.chooseFont(modelData.id) }
                }
            }
        }
        Text { text: look.fontLabel; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 13 }

        SettingsSectionHeader { title: "Размер интерфейса" }
        RowLayout {
            width: parent.width
            VornSlider {
                Layout.fillWidth: true
                from: 0.7; to: 1.4; stepSize: 0.025
                value: look.sliderScale
                onMoved: look.chooseScale(value)
            }
            Text {
                Layout.preferredWidth: 52
                horizontalAlignment: Text.AlignRight
                text: look.scaleLabel
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
        }
        Text {
            width: parent.width
            text: "Весь интерфейс целиком, поверх системного масштаба."
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        SettingsSectionHeader { title: "Форма иконок" }
        Flickable {
            width: parent.width
            height: 56
            contentWidth: shapes.width
            clip: true
            Row {
                id: shapes
                spacing: 8
                Repeater {
                    model: IconShapes.options
                    ShapeItem {
                        required property var modelData
                        width: 56; height: 56
                        iconShapeId: modelData.id
                        color: modelData.id === look.iconShape ? Theme.primary : Theme.surfaceContainerHighest
                        TapHandler { onTapped: look.chooseIconShape(modelData.id) }
                    }
                }
            }
        }
        Text {
            text: IconShapes.labelOf(look.iconShape)
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        SettingsSectionHeader { title: "Список серверов" }
        SettingsTileGroup {
            SettingsSwitchTile {
                icon: "\ue40a"
                title: "Красить значки серверов без флага в цвет темы"
                value: look.themedIcons
                onToggled: function(value) { look.setThemedIcons(value) }
            }
        }
    }

    Column {
        visible: screen.tab === 1
        x: 16
        width: parent.width - 32
        spacing: 12
        topPadding: 12

        SegmentedChooser {
            objectName: "modeChooser"
            width: parent.width
            options: [ { value: false, label: "Светлая" }, { value: true, label: "Тёмная" } ]
            icons: [ "\ue518", "\ue51c" ]
            selected: look.darkChosen
            onChosen: function(value) { look.chooseDark(value) }
        }
        SettingsTileGroup {
            SettingsSwitchTile {
                icon: "\ueb37"
                title: "Чистый чёрный (AMOLED)"
                value: look.amoled
                onToggled: function(value) { look.setAmoled(value) }
            }
        }
        Text {
            leftPadding: 4
            text: "Светлая/тёмная переключается отдельно"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        SettingsSectionHeader { title: "Цветовые темы" }
        Grid {
            id: grid
            columns: Math.max(2, Math.floor((parent.width + 4) / 174))
            spacing: 4
            readonly property real tileWidth: (parent.width - (columns - 1) * spacing) / columns
            Repeater {
                model: look.palettes
                Rectangle {
                    required property var modelData
                    readonly property bool chosen: look.selectedPalette === modelData.id
                    width: grid.tileWidth
                    height: width / 0.62
                    radius: chosen ? 24 : 12
                    color: chosen ? Theme.secondaryContainer : Theme.surfaceContainerHigh
                    Behavior on radius { NumberAnimation { duration: 200 } }
                    Rectangle {
                        id: previewBox
                        x: 10; y: 10
                        width: parent.width - 20
                        height: parent.height - 50
                        radius: 18
                        color: preview.surface
                        border.width: 1.5
                        border.color: Qt.rgba(preview.outlineVariant.r, preview.outlineVariant.g, preview.outlineVariant.b, 0.6)
                        clip: true
                        PalettePreviewPainter {
                            id: preview
                            anchors.fill: parent
                            paletteId: modelData.id
                            dark: Theme.dark
                            customSeed: look.customSeed
                        }
                    }
                    Text {
                        x: 14
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 12
                        width: parent.width - 48
                        text: modelData.name
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Bold
                    }
                    Text {
                        visible: parent.chosen
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 10
                        text: "\ue668"
                        color: Theme.onSecondaryContainer
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 20
                    }
                    TapHandler {
                        onTapped: modelData.id === "custom" ? look.chooseCustomColor(look.customSeed)
                                                            : look.choosePalette(modelData.id)
                    }
                }
            }
        }
    }
}
