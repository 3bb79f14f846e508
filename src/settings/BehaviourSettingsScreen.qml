import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "Поведение": notifications and the subscription's refresh. Leaving it
// reconnects a running tunnel.
SettingsPage {
    id: page
    objectName: "behaviourSettingsScreen"
    title: "Поведение"

    property var controller

    BehaviourSettingsState { id: screenState; controller: page.controller }
    onPopped: screenState.left()

    SettingsIconHeader { icon: "\ue7f4"; title: "Уведомления" }
    SettingsTileGroup {
        SettingsSwitchTile {
            objectName: "notifSpeedTile"
            icon: "\ue9e4"; title: "Показывать скорость в уведомлении"
            value: screenState.notifSpeed
            onToggled: function(on) { Haptics.hapticTap(); screenState.setNotifSpeed(on) }
        }
        SettingsSwitchTile {
            objectName: "notifTimeTile"
            icon: "\ue8b5"; title: "Показывать время подключения в уведомлении"
            value: screenState.notifTime
            onToggled: function(on) { Haptics.hapticTap(); screenState.setNotifTime(on) }
        }
    }
    SettingsIconHeader { icon: "\ue627"; title: "Подписка" }
    SettingsTileGroup {
        SettingsTile {
            objectName: "refreshTile"
            icon: "\ue627"; title: "Обновлять подписку"; subtitle: screenState.refreshText
            onTapped: sheet.open()
        }
        SettingsSwitchTile {
            objectName: "subViaVpnTile"
            icon: "\ue897"; title: "Обновлять подписку через VPN"; subtitle: screenState.subViaVpnSubtitle
            value: screenState.subViaVpn
            onToggled: function(on) { Haptics.hapticTap(); screenState.setSubViaVpn(on) }
        }
    }
    SettingsCaption { text: "Уведомление обновится при следующем подключении." }

    T.Popup {
        id: sheet
        objectName: "refreshSheet"
        parent: T.Overlay.overlay
        modal: true
        width: Math.min(parent ? parent.width : 560, 560)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        padding: 24
        bottomPadding: 24
        background: Rectangle { radius: 28; color: Theme.surfaceContainerLow }
        T.Overlay.modal: Rectangle { color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32) }
        enter: Transition { NumberAnimation { property: "y"; from: sheet.parent.height; duration: 250; easing.type: Easing.OutCubic } }
        contentItem: Column {
            spacing: 4
            Text {
                text: "Обновлять подписку"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.ExtraBold
            }
            Text {
                bottomPadding: 8
                text: "Как часто vorn проверяет новые локации"
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Repeater {
                model: screenState.refreshChoices
                delegate: Item {
                    required property int modelData
                    readonly property bool current: modelData === screenState.refreshHours
                    width: sheet.availableWidth
                    height: 52
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 16
                        Text {
                            text: modelData === 0 ? "\ue628" : "\ue8b5"
                            font.family: Theme.iconFontFamily
                            font.pixelSize: 22
                            color: current ? Theme.primary : Theme.onSurfaceVariant
                        }
                        Text {
                            text: screenState.intervalText(modelData)
                            color: current ? Theme.primary : Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.weight: current ? Font.ExtraBold : Font.Medium
                        }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: current
                        text: "\ue5ca"
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 22
                        color: Theme.primary
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { screenState.setRefreshHours(modelData); sheet.close() }
                    }
                }
            }
        }
    }
}
