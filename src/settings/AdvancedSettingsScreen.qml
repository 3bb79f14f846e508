import QtQuick
import Vorn.Look
import Vorn.Settings

// "Дополнительно": ping, routing, debug mode, the core journal and the device id.
SettingsPage {
    id: page
    objectName: "advancedSettingsScreen"
    title: "Дополнительно"

    property var controller

    AdvancedSettingsState { id: screenState; controller: page.controller }

    SettingsIconHeader { icon: "\ue9e4"; title: "Трафик и ядро" }
    SettingsTileGroup {
        SettingsTile {
            objectName: "pingTile"
            icon: "\ue9e4"; title: "Пинг серверов"; subtitle: screenState.pingSummary
            onTapped: SettingsNavigation.open(page, "ping", { controller: page.controller })
        }
        SettingsTile {
            objectName: "routingTile"
            icon: "\uf184"; title: "Маршрутизация"; subtitle: screenState.routingSummary
            onTapped: SettingsNavigation.open(page, "routing", { controller: page.controller })
        }
    }
    SettingsIconHeader { icon: "\ue868"; title: "Диагностика" }
    SettingsTileGroup {
        SettingsSwitchTile {
            objectName: "debugTile"
            icon: "\ue868"; title: "Режим отладки"; subtitle: screenState.debugMode ? "Включён" : "Выключен"
            value: screenState.debugMode
            onToggled: function(on) { Haptics.hapticTap(); screenState.setDebugMode(on) }
        }
        SettingsTile {
            objectName: "coreJournalTile"
            shown: screenState.debugMode
            icon: "\ueb8e"; title: "Журнал ядра"; subtitle: "Последние строки vorn-core"
            onTapped: SettingsNavigation.open(page, "coreJournal", { controller: page.controller })
        }
        SettingsTile {
            objectName: "deviceIdTile"
            icon: "\ue90d"; title: "Идентификатор устройства"
            subtitle: "Передаётся автоматически для привязки устройства к подписке vorn"
            trailing: Text {
                text: "\ue14d"
                font.family: Theme.iconFontFamily
                font.pixelSize: 22
                color: Theme.onSurfaceVariant
            }
            onTapped: { screenState.copyDeviceId(); ToastHost.showSnackBar("Идентификатор скопирован") }
        }
    }
    SettingsCaption { text: "Журнал ядра показывает, что происходит с подключением: пригодится поддержке." }
}
