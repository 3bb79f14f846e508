import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorn.Look
import Vorn.Settings

// "Внешний вид": the general tab (font, scale, icon shape, the home-screen and
// list options) and the themes tab (light or dark, pure black, the palette
// tiles). The home-screen groups and the columns rows exist only on Android.
SettingsPage {
    id: screen
    objectName: "appearanceScreen"

    required property var controller
    property int tab: 0
    readonly property alias state: look
    readonly property bool tv: SharedControls.isTvMode
    // TV is read from across the room: the same layout with larger type.
    readonly property real ts: tv ? 1.5 : 1
    readonly property string gridLayout: tv ? "tv" : look.androidGroups ? "phone" : "desktop"

    title: "Внешний вид"
    // Each tab is a list of its own under the fixed title and selector.
    readonly property Item currentList: tab === 0 ? generalList : themesList
    Component.onCompleted: screen.flickable.interactive = false

    AppearanceScreenState {
        id: look
        controller: screen.controller
    }

    // A focused TV tile is brought to the middle of the viewport.
    NumberAnimation {
        id: reveal
        target: screen.currentList
        property: "contentY"
        duration: 160
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }
    function bringIntoView(item) {
        const flick = screen.currentList;
        const top = item.mapToItem(flick.contentItem, 0, 0).y;
        const wanted = top + item.height / 2 - flick.height / 2;
        reveal.to = Math.max(0, Math.min(flick.contentHeight - flick.height, wanted));
        reveal.restart();
    }

    // The title stays; the selector and then the current tab's own list fill the rest.
    Item {
        objectName: "tabPages"
        width: parent.width
        height: screen.height - screen.expandedHeight

        Column {
            id: tabHeader
            width: parent.width

            // Android: a two-segment selector; the desktop: a tab bar under the title.
            SegmentedChooser {
                objectName: "appearanceTabs"
                visible: look.androidGroups
                width: parent.width
                textScale: screen.ts
                options: [ { value: 0, label: "Общие" }, { value: 1, label: "Темы" } ]
                icons: [ "\ue429", "\ue40a" ]
                selected: screen.tab
                onChosen: function(value) { Haptics.hapticTap(); screen.tab = value }
            }
            Item {
                objectName: "appearanceTabBar"
                visible: !look.androidGroups
                width: parent.width
                height: 48
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [ "Общие", "Темы" ]
                        Item {
                            required property string modelData
                            required property int index
                            readonly property bool current: screen.tab === index
                            width: parent.width / 2
                            height: parent.height
                            Text {
                                anchors.centerIn: parent
                                text: parent.modelData
                                color: parent.current ? Theme.primary : Theme.onSurfaceVariant
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.titleSmall.pixelSize
                                font.weight: Font.DemiBold
                            }
                            Rectangle {
                                visible: parent.current
                                anchors.horizontalCenter: parent.horizontalCenter
                                anchors.bottom: parent.bottom
                                width: Math.min(parent.width, 120)
                                height: 3
                                radius: 1.5
                                color: Theme.primary
                            }
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            TapHandler { onTapped: { Haptics.hapticTap(); screen.tab = parent.index } }
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.outlineVariant
                }
            }
        }

        Flickable {
            id: generalList
            objectName: "generalTab"
            visible: screen.tab === 0
            anchors.top: tabHeader.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: generalListColumn.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: generalListColumn
                objectName: "generalTabContent"
                width: generalList.width
                spacing: 12
                topPadding: 20
                bottomPadding: 32

                AppearanceSectionHeader { icon: "\ue262"; title: "Шрифт" }
                Row {
                    spacing: 8
                    Repeater {
                        model: look.fonts
                        FontOptionCard {
                            required property var modelData
                            objectName: "fontCard_" + modelData.id
                            selected: modelData.id === look.font
                            family: modelData.family
                            bold: modelData.id === "rubik"
                            onTapped: look.chooseFont(modelData.id)
                        }
                    }
                }
                AppearanceValueCaption { objectName: "fontCaption"; text: look.fontLabel }

                AppearanceSectionHeader { icon: "\ue245"; title: "Размер интерфейса" }
                RowLayout {
                    width: parent.width
                    VornSlider {
                        Layout.fillWidth: true
                        from: 0.7; to: 1.4; stepSize: 0.025
                        value: look.sliderScale
                        onMoved: look.chooseScale(value)
                    }
                    Text {
                        Layout.preferredWidth: 52 * screen.ts
                        horizontalAlignment: Text.AlignRight
                        text: look.scaleLabel
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleMedium.pixelSize * screen.ts
                        font.weight: Font.Medium
                    }
                }
                Text {
                    width: parent.width
                    leftPadding: 8
                    text: "Весь интерфейс целиком, поверх системного масштаба."
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmall.pixelSize * screen.ts
                }

                AppearanceSectionHeader { icon: "\ue72c"; title: "Форма иконок" }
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
                                Behavior on color { ColorAnimation { duration: 220 } }
                                ToolTip.visible: shapeHover.hovered
                                ToolTip.text: modelData.label
                                HoverHandler { id: shapeHover }
                                TapHandler { onTapped: { Haptics.hapticTap(); look.chooseIconShape(modelData.id) } }
                            }
                        }
                    }
                }
                AppearanceValueCaption { text: IconShapes.labelOf(look.iconShape) }

                AppearanceSectionTitle {
                    objectName: "underButtonTitle"
                    visible: look.androidGroups
                    topPadding: 8
                    title: "Под кнопкой подключения"
                }
                AppearanceTileGroup {
                    objectName: "underButtonGroup"
                    visible: look.androidGroups
                    AppearanceSwitchRow {
                        icon: "\ue8d5"; title: "Показывать скорость и объём трафика"
                        value: look.showTraffic
                        onToggled: function(on) { look.setShowTraffic(on) }
                    }
                    AppearanceSwitchRow {
                        icon: "\ue425"; title: "Показывать, сколько длится подключение"
                        value: look.showTime
                        onToggled: function(on) { look.setShowTime(on) }
                    }
                    AppearanceSwitchRow {
                        icon: "\ue40a"; title: "Красить кнопку по пингу"
                        value: look.waveByPing
                        onToggled: function(on) { look.setWaveByPing(on) }
                    }
                }

                AppearanceSectionTitle { topPadding: 8; title: "Список серверов" }
                AppearanceTileGroup {
                    objectName: "serverListGroup"
                    AppearanceSwitchRow {
                        objectName: "columnsRow"
                        shown: look.androidGroups
                        icon: "\ue8ec"; title: "Показывать в несколько колонок"
                        subtitle: look.columnsOn && look.locationColumns > 0 ? look.columnsHint(screen.width, 1) : ""
                        value: look.columnsOn
                        onToggled: function(on) { look.setColumnsOn(on) }
                    }
                    Item {
                        objectName: "columnsCountRow"
                        property bool shown: look.androidGroups && look.columnsOn
                        implicitHeight: columnsChooser.implicitHeight + 24
                        SegmentedChooser {
                            id: columnsChooser
                            x: 12; y: 12
                            width: parent.width - 24
                            options: [ { value: 2, label: "2" }, { value: 3, label: "3" } ]
                            selected: look.locationColumns
                            onChosen: function(value) { Haptics.hapticTap(); look.chooseColumns(value) }
                        }
                    }
                    AppearanceSwitchRow {
                        objectName: "themedIconsRow"
                        icon: "\ue40a"; title: "Красить значки серверов без флага в цвет темы"
                        value: look.themedIcons
                        onToggled: function(on) { look.setThemedIcons(on) }
                    }
                }

                AppearanceSectionTitle {
                    objectName: "tapsTitle"
                    visible: look.androidGroups
                    topPadding: 8
                    title: "Нажатия"
                }
                AppearanceTileGroup {
                    objectName: "tapsGroup"
                    visible: look.androidGroups
                    AppearanceSwitchRow {
                        icon: "\uf2cb"; title: "Отзываться вибрацией"
                        value: look.haptics
                        onToggled: function(on) { look.setHaptics(on) }
                    }
                }
            }
        }

        Flickable {
            id: themesList
            objectName: "themesTab"
            visible: screen.tab === 1
            anchors.top: tabHeader.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: themesListColumn.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: themesListColumn
                objectName: "themesTabContent"
                width: themesList.width
                spacing: 12
                topPadding: 16
                bottomPadding: 32

                SegmentedChooser {
                    objectName: "modeChooser"
                    width: parent.width
                    textScale: screen.ts
                    options: [ { value: false, label: "Светлая" }, { value: true, label: "Тёмная" } ]
                    icons: [ "\ue518", "\ue51c" ]
                    selected: look.darkChosen
                    onChosen: function(value) { Haptics.hapticTap(); look.chooseDark(value) }
                }
                AppearanceTileGroup {
                    AppearanceSwitchRow {
                        icon: "\ueb37"; title: "Чистый чёрный (AMOLED)"
                        value: look.amoled
                        onToggled: function(on) { look.setAmoled(on) }
                    }
                }
                Text {
                    leftPadding: 4
                    rightPadding: 4
                    text: "Светлая/тёмная переключается отдельно"
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmall.pixelSize * screen.ts
                }
                AppearanceSectionHeader { icon: "\ue40a"; title: "Цветовые темы" }
                Grid {
                    id: grid
                    objectName: "paletteGrid"
                    readonly property var geometry: look.paletteGrid(
                        screen.gridLayout, parent.width, themesList.height, 1)
                    columns: geometry.columns
                    rowSpacing: geometry.spacing
                    columnSpacing: geometry.spacing
                    Repeater {
                        model: look.palettes
                        PaletteTile {
                            required property var modelData
                            objectName: "theme-" + modelData.id
                            width: grid.geometry.tileWidth
                            height: grid.geometry.tileHeight
                            paletteId: modelData.id
                            name: modelData.name
                            selected: look.selectedPalette === modelData.id
                            dark: look.darkChosen
                            customSeed: look.customSeed
                            tv: screen.tv
                            nameHeight: grid.geometry.nameHeight
                            onTapped: modelData.id === "custom" ? look.pickCustomColor(screen)
                                                                : look.choosePalette(modelData.id)
                            onFocusGained: screen.bringIntoView(this)
                        }
                    }
                }
            }
        }
    }
}
