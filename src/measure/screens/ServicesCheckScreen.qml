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
                            ServiceIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                                service: modelData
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
                delegate: ServiceLocationCard {
                    required property var modelData
                    width: content.width
                    location: modelData
                    single: page.singleButton.length > 0
                    onChosen: function(name) { page.chooseLocation(name) }
                }
            }
        }
    }
}
