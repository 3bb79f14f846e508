import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Measure

// "Где работают сервисы": the services and sites to check, the check
// buttons and one card per checked location. The rules are
// ServicesCheckScreenState's; the results live in the process-wide store.
Item {
    id: screen
    objectName: "servicesCheckScreen"

    required property var controller
    property string locationName: ""
    property bool showTitleBar: false
    readonly property alias state: page

    ServicesCheckScreenState {
        id: page
        controller: screen.controller
        locationName: screen.locationName
    }
    Component.onCompleted: page.opened()

    function lookColour(row) {
        if (row.state === "blocked")
            return Theme.error
        if (row.state === "works" || row.state === "unreachable")
            return row.colour
        return Theme.onSurfaceVariant
    }
    function lookIcon(state) {
        return state === "works" ? "\ue86c" : state === "blocked" ? "\ue14b"
             : state === "unreachable" ? "\ue000" : state === "checking" ? "\ue863" : "\ue836"
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + 36
        clip: true

        Column {
            id: content
            x: 16
            y: 4
            width: scroller.width - 32
            spacing: 14

            Item {
                width: content.width
                height: screen.showTitleBar || page.running ? 48 : 0
                visible: height > 0
                // On a plain stack the page has no frame: its own back button.
                AppButton {
                    id: backButton
                    objectName: "pageBack"
                    visible: screen.showTitleBar
                    anchors.verticalCenter: parent.verticalCenter
                    width: visible ? 40 : 0; height: 40
                    tone: VornButtonTone.Tonal
                    symbol: "\ue5c4"
                    pressAction: function() { if (screen.StackView.view) screen.StackView.view.pop() }
                }
                Text {
                    objectName: "pageTitle"
                    visible: screen.showTitleBar
                    anchors.left: backButton.right
                    anchors.leftMargin: backButton.visible ? 12 : 0
                    anchors.right: page.running ? stopButton.left : parent.right
                    anchors.rightMargin: page.running ? 12 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    // Beside "Остановить" on a phone the title shrinks to fit
                    // rather than lose its end; the row keeps its height.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 13
                    elide: Text.ElideRight
                    text: "Где работают сервисы"
                    font.family: Theme.fontFamily; font.pixelSize: 22; font.weight: Font.ExtraBold
                    color: Theme.onSurface
                }
                AppButton {
                    id: stopButton
                    objectName: "stopButton"
                    visible: page.running
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth; height: 40
                    tone: VornButtonTone.Outlined
                    symbol: "\ue047"
                    label: "Остановить"
                    pressAction: function() { page.stop() }
                }
            }

            Text {
                width: content.width
                wrapMode: Text.WordWrap
                text: "Проверка идёт через каждую локацию отдельно, VPN отключать не нужно."
                font.family: Theme.fontFamily; font.pixelSize: 14; color: Theme.onSurfaceVariant
            }

            // The services and sites to check.
            Flow {
                width: content.width
                spacing: 8
                Repeater {
                    model: page.chips
                    delegate: Rectangle {
                        required property var modelData
                        height: 36
                        width: chipRow.implicitWidth + 24
                        radius: 10
                        color: modelData.selected ? Theme.secondaryContainer : "transparent"
                        border.width: modelData.selected ? 0 : 1
                        border.color: Theme.outlineVariant
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            ServiceMark {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                                logo: modelData.logo
                                tint: modelData.custom ? Theme.onSurfaceVariant
                                                       : (modelData.colour && modelData.colour.a > 0 ? modelData.colour : Theme.onSurface)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.name
                                font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                                color: modelData.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                            }
                            Text {
                                visible: modelData.custom
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\ue5cd"; font.family: Theme.iconFontFamily; font.pixelSize: 16
                                color: Theme.onSurfaceVariant
                                TapHandler { onTapped: page.removeCustomSite(modelData.id) }
                            }
                        }
                        TapHandler { onTapped: page.toggleService(modelData.id, !modelData.selected) }
                    }
                }
                Rectangle {
                    objectName: "addSiteChip"
                    height: 36
                    width: addRow.implicitWidth + 24
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.outlineVariant
                    Row {
                        id: addRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\ue145"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.primary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Свой сайт"
                            font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                            color: Theme.onSurfaceVariant
                        }
                    }
                    TapHandler { onTapped: page.askCustomSite(screen) }
                }
            }

            // The check buttons.
            Flow {
                width: content.width
                spacing: 10
                AppButton {
                    objectName: "checkOne"
                    visible: page.singleButton.length > 0
                    width: Math.min(content.width, implicitWidth + 8); height: 44
                    label: page.singleButton
                    symbol: "\ue8b6"
                    busy: page.running
                    pressAction: page.running ? null : function() { page.runCheck(false) }
                }
                AppButton {
                    objectName: "checkAll"
                    width: Math.min(content.width, implicitWidth + 8); height: 44
                    tone: page.singleButton.length > 0 ? VornButtonTone.Tonal : VornButtonTone.Filled
                    label: "Проверить все локации"
                    symbol: "\ue8b6"
                    busy: page.running && page.singleButton.length === 0
                    pressAction: page.running ? null : function() { page.runCheck(true) }
                }
            }

            // One card per location.
            Repeater {
                model: page.cards
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    objectName: modelData.key
                    width: content.width
                    height: cardColumn.implicitHeight + 24
                    radius: 16
                    color: Theme.surfaceContainer
                    Column {
                        id: cardColumn
                        x: 14; y: 12
                        width: card.width - 24
                        spacing: 10
                        Item {
                            width: parent.width
                            height: 40
                            FlagBadge {
                                id: flag
                                anchors.verticalCenter: parent.verticalCenter
                                size: 34
                                countryCode: card.modelData.country
                                label: card.modelData.displayName
                            }
                            Column {
                                anchors.left: flag.right
                                anchors.leftMargin: 12
                                anchors.right: choose.visible ? choose.left : parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width; elide: Text.ElideRight
                                    text: card.modelData.displayName
                                    font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                                    color: Theme.onSurface
                                }
                                Text {
                                    width: parent.width; elide: Text.ElideRight
                                    text: card.modelData.summary
                                    font.family: Theme.fontFamily; font.pixelSize: 12; color: Theme.onSurfaceVariant
                                }
                            }
                            AppButton {
                                id: choose
                                visible: card.modelData.canChoose
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 120; height: 36
                                tone: VornButtonTone.Outlined
                                label: "Выбрать"
                                pressAction: function() { page.chooseLocation(card.modelData.name) }
                            }
                        }
                        // One row per service for one location, chips for many.
                        Column {
                            visible: page.singleButton.length > 0
                            width: parent.width
                            Repeater {
                                model: page.singleButton.length > 0 ? card.modelData.rows : []
                                delegate: Item {
                                    required property var modelData
                                    width: cardColumn.width
                                    height: 30
                                    Text {
                                        id: stateIcon
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: screen.lookIcon(modelData.state)
                                        font.family: Theme.iconFontFamily; font.pixelSize: 20
                                        color: screen.lookColour(modelData)
                                    }
                                    ServiceMark {
                                        id: rowMark
                                        anchors.left: stateIcon.right; anchors.leftMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: 18
                                        logo: modelData.logo
                                        tint: screen.lookColour(modelData)
                                    }
                                    Text {
                                        id: rowName
                                        anchors.left: rowMark.right; anchors.leftMargin: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 110; elide: Text.ElideRight
                                        text: modelData.name
                                        font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                                        color: Theme.onSurface
                                    }
                                    Text {
                                        anchors.left: rowName.right
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        elide: Text.ElideRight
                                        text: modelData.text
                                        font.family: Theme.fontFamily; font.pixelSize: 14
                                        color: modelData.state === "works" ? Theme.onSurfaceVariant : screen.lookColour(modelData)
                                    }
                                }
                            }
                        }
                        Flow {
                            visible: page.singleButton.length === 0
                            width: parent.width
                            spacing: 6
                            Repeater {
                                model: page.singleButton.length === 0 ? card.modelData.rows : []
                                delegate: Rectangle {
                                    required property var modelData
                                    readonly property color look: screen.lookColour(modelData)
                                    height: 28
                                    width: verdictRow.implicitWidth + 16
                                    radius: 14
                                    color: modelData.state === "checking" || modelData.state === "unchecked"
                                           ? Theme.surfaceContainerHigh : Qt.rgba(look.r, look.g, look.b, 0.14)
                                    Row {
                                        id: verdictRow
                                        anchors.centerIn: parent
                                        spacing: 6
                                        ServiceMark {
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 16; logo: modelData.logo; tint: Theme.onSurface
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: modelData.name
                                            font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold
                                            color: Theme.onSurface
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: screen.lookIcon(modelData.state)
                                            font.family: Theme.iconFontFamily; font.pixelSize: 15
                                            color: parent.parent.look
                                        }
                                    }
                                    ToolTip.visible: chipHover.hovered
                                    ToolTip.text: modelData.name + ": " + modelData.text
                                    HoverHandler { id: chipHover }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
