import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home

// The phone's tall location sheet: search, sort, tabs, sections of tiles,
// "Пинг всех". A tap selects and closes the sheet 180 ms later; a long press
// opens the location's action sheet.
Item {
    id: root
    objectName: "locationPickerSheet"

    property var sheet: null
    property var controller: null
    readonly property alias model: picker

    implicitHeight: (Window.window ? Window.window.height : 915) * 0.9

    LocationPickerState { id: picker; controller: root.controller }

    readonly property int columns: LocationText.gridColumns(1.0, picker.maxColumns, list.width - 32)

    function choose(name) {
        if (picker.tap(name))
            Haptics.hapticTap();
        closer.restart();
    }
    Timer { id: closer; interval: 180; onTriggered: if (root.sheet) root.sheet.close(null) }

    // A tile that takes the keyboard focus scrolls fully into view.
    function reveal(item) {
        const top = item.mapToItem(list.contentItem, 0, 0).y;
        list.contentY = picker.revealOffset(top, item.height, list.contentY, list.height, list.contentHeight);
    }

    Column {
        id: head
        width: parent.width
        spacing: 12
        Text {
            x: 16
            text: "Локации"
            font.family: Theme.fontFamily; font.pixelSize: 24; font.weight: Font.Bold
            color: Theme.onSurface
        }
        Rectangle {
            x: 16
            width: parent.width - 32
            height: 58
            radius: 29
            color: Theme.surfaceContainer
            Text {
                id: searchIcon
                x: 18; anchors.verticalCenter: parent.verticalCenter
                text: "\uef7a"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.onSurfaceVariant
            }
            TextInput {
                id: search
                objectName: "pickerSearch"
                anchors { left: searchIcon.right; leftMargin: 12; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                font.family: Theme.fontFamily; font.pixelSize: 16
                color: Theme.onSurface
                clip: true
                onTextChanged: picker.query = text
                // The keyboard's action key reads "search"; it only puts the keyboard away.
                EnterKey.type: Qt.EnterKeySearch
                onAccepted: { focus = false; Qt.inputMethod.hide() }
                Text {
                    visible: search.text.length === 0
                    text: "Найти локацию"
                    font: search.font
                    color: Theme.onSurfaceVariant
                }
            }
            Item {
                id: trailing
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 44; height: 44
                Text {
                    objectName: "sortButton"
                    anchors.centerIn: parent
                    text: search.text.length > 0 ? "\ue5cd" : "\ue164"
                    font.family: Theme.iconFontFamily; font.pixelSize: 22
                    color: search.text.length === 0 && picker.sort !== "none" ? Theme.primary : Theme.onSurfaceVariant
                }
                ToolTip.visible: hover.hovered && search.text.length === 0
                ToolTip.text: "Сортировка"
                HoverHandler { id: hover }
                TapHandler {
                    onTapped: {
                        if (search.text.length > 0) {
                            search.text = "";
                            return;
                        }
                        Haptics.hapticTap();
                        picker.openSortSheet(root);
                    }
                }
            }
        }
        SegmentedChooser {
            visible: picker.tabs
            x: 16
            width: parent.width - 32
            height: visible ? 52 : 0
            options: [{ value: "", label: "Все" }, { value: "Основные", label: "Основные" },
                      { value: "Белые списки", label: "Белые списки" }]
            selected: picker.tab
            onChosen: function(value) { Haptics.hapticTap(); picker.tab = value }
        }
        Item { width: 1; height: 4 }
    }

    Flickable {
        id: list
        anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: parent.bottom }
        contentHeight: sections.implicitHeight + 112
        clip: true
        onMovementStarted: search.focus = false

        Column {
            id: sections
            x: 16
            width: list.width - 32
            spacing: 14
            Repeater {
                model: picker.sections
                delegate: Column {
                    id: section
                    required property var modelData
                    readonly property var rows: modelData.model
                    readonly property bool grid: root.columns >= 2 && modelData.key !== "hero"
                    width: sections.width
                    spacing: 8

                    Row {
                        visible: section.modelData.title !== ""
                        width: parent.width
                        height: 36
                        spacing: 8
                        Text {
                            visible: section.modelData.key === "pinned"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\uf027"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.primary
                        }
                        Text {
                            objectName: "sectionTitle-" + section.modelData.key
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.modelData.title
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                            color: Theme.onSurface
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.modelData.count
                            font.family: Theme.fontFamily; font.pixelSize: 13
                            color: Theme.onSurfaceVariant
                        }
                        Item {
                            visible: section.modelData.refresh
                            width: 36; height: 36
                            Text {
                                visible: !picker.loading
                                anchors.centerIn: parent
                                text: "\ue5d5"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.primary
                            }
                            LoadingIndicator { visible: picker.loading; anchors.centerIn: parent; size: 20 }
                            ToolTip.visible: refreshHover.hovered
                            ToolTip.text: "Обновить подписку"
                            HoverHandler { id: refreshHover }
                            TapHandler { enabled: !picker.loading; onTapped: { Haptics.hapticAction(); picker.refreshSubscription() } }
                        }
                    }

                    Flow {
                        width: parent.width
                        spacing: 3
                        Repeater {
                            model: section.rows
                            delegate: LocationTile {
                                name: model.name
                                displayName: model.displayName
                                country: model.country
                                protocol: model.protocol
                                selected: model.selected
                                measuring: model.measuring
                                hasResult: model.hasResult
                                ms: model.ms
                                mbps: model.mbps
                                readonly property int count: section.rows ? section.rows.count : 0
                                width: section.grid ? (sections.width - (root.columns - 1) * 3) / root.columns : sections.width
                                picker: root.model
                                hero: section.modelData.key === "hero"
                                compact: section.grid
                                stacked: section.grid && width < 150
                                first: index === 0
                                last: index === count - 1 && !section.modelData.footer
                                corners: section.grid ? picker.cellCorners(index, count, root.columns, !section.modelData.footer) : null
                                columns: section.grid ? root.columns : 1
                                onTapped: root.choose(name)
                                onFocusGained: root.reveal(this)
                                onLongPressed: HomeActions.showLocationActions(root, root.controller, name)
                            }
                        }
                    }

                    CornerCard {
                        visible: section.modelData.footer
                        objectName: "addProxyCard"
                        width: parent.width
                        height: 64
                        topRadius: section.modelData.footerTop
                        bottomRadius: 24
                        color: Theme.surfaceContainerHigh
                        Row {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 14
                            Rectangle {
                                width: 40; height: 40; radius: 20
                                color: Theme.secondaryContainer
                                Text { anchors.centerIn: parent; text: "\ue145"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.onSecondaryContainer }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Добавить прокси"
                                font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
                                color: Theme.onSurface
                            }
                        }
                        TapHandler { onTapped: { Haptics.hapticAction(); HomeActions.openAddProxySheet(root, root.controller) } }
                    }
                }
            }
        }
        Text {
            visible: picker.nothingFound
            anchors.horizontalCenter: parent.horizontalCenter
            y: 80
            text: "Ничего не нашлось"
            font.family: Theme.fontFamily; font.pixelSize: 16
            color: Theme.onSurfaceVariant
        }
    }

    Rectangle {
        objectName: "pingAllButton"
        anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: 16 }
        width: 64; height: 64; radius: 16
        color: Theme.primaryContainer
        opacity: picker.pingEnabled || picker.pinging ? 1 : 0.5
        Text {
            visible: !picker.pinging
            anchors.centerIn: parent
            text: "\uea0b"; font.family: Theme.iconFontFamily; font.pixelSize: 32; color: Theme.onPrimaryContainer
        }
        LoadingIndicator { visible: picker.pinging; anchors.centerIn: parent; size: 30; color: Theme.onPrimaryContainer }
        ToolTip.visible: pingHover.hovered
        ToolTip.text: "Пинг всех"
        HoverHandler { id: pingHover }
        TapHandler { enabled: picker.pingEnabled; onTapped: { Haptics.hapticAction(); picker.pingAll() } }
    }
}
