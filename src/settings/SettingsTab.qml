import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Settings
import Vorn.Support

// The phone's settings tab: every setting as a switch in place or a tile
// that opens its screen.
Item {
    id: tab
    objectName: "settingsTab"

    property var controller

    function open(name, properties) {
        const props = properties || {}
        if (props.controller === undefined)
            props.controller = tab.controller
        return SettingsNavigation.open(tab, name, props)
    }
    function openSupport() {
        if (screenState.subscriptionUrl.length > 0)
            SupportNavigation.openSupportChat(tab, tab.controller, screenState.subscriptionUrl)
        else
            screenState.openExternal(screenState.supportBotUrl)
    }

    SettingsTabState { id: screenState; controller: tab.controller }
    CrashReports { id: crash; controller: tab.controller }

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Flickable {
        id: flick
        objectName: "settingsTabScroll"
        anchors.fill: parent
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            width: flick.width - 32
            topPadding: 16
            bottomPadding: 32

            Text {
                objectName: "settingsTabTitle"
                width: parent.width
                leftPadding: 8
                topPadding: 24
                bottomPadding: 8
                textFormat: Text.StyledText
                text: "Настройки<font color=\"" + Theme.primary + "\">.</font>"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineLarge.pixelSize > 0 ? Theme.headlineLarge.pixelSize : 32
                font.weight: Font.Black
                font.letterSpacing: -1
            }

            SettingsSectionHeader { title: "Приложение" }
            SettingsTileGroup {
                SettingsTile {
                    objectName: "appearanceTile"
                    icon: "\ue40a"; title: "Оформление"; subtitle: "Тема, цвета, шрифт"
                    onTapped: tab.open("appearance")
                }
                SettingsSwitchTile {
                    objectName: "crashTile"
                    icon: "\ue868"; title: "Отчёты о сбоях"; subtitle: "Без ключей и адресов"
                    value: crash.granted
                    onToggled: function(on) { Haptics.hapticTap(); crash.setConsent(on) }
                }
                SettingsTile {
                    objectName: "journalTile"
                    icon: "\uef6e"; title: "Журнал приложения"; subtitle: "Для поддержки"
                    onTapped: tab.open("appJournal")
                }
            }

            SettingsSectionHeader { title: "Подключение" }
            SettingsTileGroup {
                SettingsSwitchTile {
                    objectName: "liveUpdateTile"
                    shown: screenState.showLiveUpdate
                    icon: "\ue7f7"; title: "Живое уведомление"; subtitle: "Сервер в строке состояния"
                    value: screenState.liveUpdate
                    onToggled: function(on) { Haptics.hapticTap(); screenState.setLiveUpdate(on) }
                }
                SettingsSwitchTile {
                    objectName: "keepAwakeTile"
                    icon: "\uea0b"; title: "Работа в фоне"; subtitle: screenState.keepAwakeSubtitle
                    value: screenState.keepAwake
                    onToggled: function(on) { Haptics.hapticTap(); screenState.setKeepAwake(on) }
                }
                SettingsTile {
                    objectName: "permissionsTile"
                    icon: "\uef3d"; title: "Разрешения"; subtitle: "Автозапуск, работа в фоне, уведомления"
                    onTapped: tab.open("permissions")
                }
                SettingsTile {
                    objectName: "chainTile"
                    icon: "\ue157"; title: "Цепочка серверов"; subtitle: "Через два сервера подряд"
                    onTapped: tab.open("chainBuilder")
                }
            }

            SettingsSectionHeader { title: "Для опытных" }
            SettingsTileGroup {
                SettingsSwitchTile {
                    objectName: "advancedTile"
                    icon: "\uea4b"; title: "Расширенный режим"; subtitle: "Маршруты и протоколы"
                    value: screenState.advancedMode
                    onToggled: function(on) { Haptics.hapticTap(); screenState.setAdvancedMode(on) }
                }
                SettingsSwitchTile {
                    objectName: "killSwitchTile"
                    shown: screenState.advancedMode
                    icon: screenState.killSwitch ? "\uf013" : "\uf012"
                    title: "Kill switch"; subtitle: screenState.killSwitchSubtitle
                    value: screenState.killSwitch
                    onToggled: function(on) { Haptics.hapticTap(); screenState.setKillSwitch(on) }
                }
                SettingsTile {
                    objectName: "systemLockTile"
                    shown: screenState.showSystemLock
                    icon: "\ue897"; title: "Системная блокировка Android"
                    subtitle: "Постоянная VPN: защищает, даже если систему закрыла vorn"
                    onTapped: screenState.openVpnSettings()
                }
                SettingsTile {
                    objectName: "routingTile"
                    shown: screenState.advancedMode
                    icon: "\uf184"; title: "Маршрутизация"; subtitle: screenState.routingSummary
                    onTapped: tab.open("routing")
                }
                SettingsTile {
                    objectName: "splitTile"
                    shown: screenState.advancedMode
                    icon: "\ue0b6"; title: "Раздельный туннель"; subtitle: screenState.splitSummary
                    onTapped: tab.open("splitTunnel")
                }
                SettingsTile {
                    objectName: "allSettingsTile"
                    shown: screenState.advancedMode
                    icon: "\ue8b8"; title: "Все настройки"; subtitle: "Пинг, MTU, LAN, отладка и резервная копия"
                    onTapped: tab.open("allSettings")
                }
            }

            SettingsTileGroup {
                visible: screenState.isPreview
                topPadding: 12
                SettingsSwitchTile {
                    objectName: "fpsTile"
                    shown: screenState.isPreview
                    icon: "\ue9e4"; title: "Показывать FPS"; subtitle: "Графики кадров поверх приложения (бета)"
                    value: tab.controller ? tab.controller.showPerformanceOverlay : false
                    onToggled: function(on) { tab.controller.showPerformanceOverlay = on }
                }
            }

            SettingsSectionHeader { title: "Помощь" }
            SettingsTileGroup {
                SettingsTile {
                    objectName: "botTile"
                    icon: "\uf06c"; title: "Бот vorn"; subtitle: "Оплата и устройства"
                    onTapped: screenState.openExternal(screenState.botUrl)
                }
                SettingsTile {
                    objectName: "supportTile"
                    icon: "\uf0e2"; title: "Поддержка"; subtitle: screenState.supportSubtitle
                    onTapped: tab.openSupport()
                }
                SettingsTile {
                    objectName: "websiteTile"
                    icon: "\ue894"; title: "Сайт"; subtitle: screenState.websiteDomain
                    onTapped: screenState.openExternal(screenState.websiteUrl)
                }
            }

            Item { width: 1; height: 12 }
            Loader {
                objectName: "updatesCard"
                width: parent.width
                Component.onCompleted: if (SettingsNavigation.available("updatesCard"))
                    setSource(SettingsNavigation.urlOf("updatesCard"), { controller: tab.controller })
            }

            Text {
                objectName: "versionLine"
                width: parent.width
                topPadding: 20
                horizontalAlignment: Text.AlignHCenter
                text: screenState.versionLine
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
                MouseArea { anchors.fill: parent; onPressAndHold: tab.open("licences") }
            }
            AppButton {
                objectName: "licencesButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
                height: 40
                tone: VornButtonTone.Outlined
                label: "Лицензии"
                pressAction: function() { tab.open("licences") }
            }
        }
    }
}
