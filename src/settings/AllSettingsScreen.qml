import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "Настройки": appearance, behaviour, MTU, LAN sharing, advanced and backup.
SettingsPage {
    id: page
    objectName: "allSettingsScreen"
    title: "Настройки"

    property var controller

    function open(name) { SettingsNavigation.open(page, name, { controller: page.controller }) }

    AllSettingsState { id: screenState; controller: page.controller; dark: Theme.dark }

    SettingsTileGroup {
        SettingsTile {
            objectName: "appearanceTile"
            icon: "\ue40a"; title: "Внешний вид"; subtitle: screenState.appearanceSummary
            onTapped: page.open("appearance")
        }
        SettingsTile {
            objectName: "behaviourTile"
            icon: "\ue429"; title: "Поведение"; subtitle: "Уведомление и подписка"
            onTapped: page.open("behaviour")
        }
    }
    Item { width: 1; height: 12 }
    SettingsTileGroup {
        SettingsTile {
            objectName: "mtuTile"
            icon: "\ue41c"; title: "MTU"; subtitle: screenState.mtuSubtitle
            onTapped: { mtuField.text = String(screenState.mtu); mtuDialog.open() }
        }
    }
    Item { width: 1; height: 12 }
    SettingsTileGroup {
        SettingsTile {
            objectName: "lanTile"
            icon: "\ueb2f"; title: "LAN прокси"; subtitle: screenState.lanSummary
            onTapped: page.open("lanProxy")
        }
        SettingsTile {
            objectName: "advancedTile"
            icon: "\ue869"; title: "Дополнительно"; subtitle: "Пинг, маршрутизация, HWID и отладка"
            onTapped: page.open("advanced")
        }
    }
    Item { width: 1; height: 12 }
    SettingsTileGroup {
        SettingsTile {
            objectName: "backupTile"
            icon: "\ue864"; title: "Резервное копирование"
            subtitle: "Экспорт и импорт раздельного туннелирования, подписки и настроек"
            onTapped: page.open("backup")
        }
    }

    VornDialog {
        id: mtuDialog
        objectName: "mtuDialog"
        parent: T.Overlay.overlay
        title: "MTU"
        onOpened: mtuField.field.forceActiveFocus()
        contentItem: Column {
            spacing: 8
            SettingsTextField {
                id: mtuField
                width: 300
                inputHints: Qt.ImhDigitsOnly
                field.onAccepted: if (screenState.saveMtuText(mtuField.text)) mtuDialog.close()
            }
            Text {
                objectName: "mtuNote"
                readonly property string note: screenState.mtuNote(mtuField.text)
                width: 300
                visible: note.length > 0
                text: note
                color: Theme.error
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Text {
                width: 300
                text: "От 1280 до 9000, по умолчанию 9000"
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        footer: Row {
            padding: 16
            spacing: 8
            layoutDirection: Qt.RightToLeft
            AppButton {
                height: 40; label: "Сохранить"
                objectName: "mtuSave"
                pressAction: function() { if (screenState.saveMtuText(mtuField.text)) mtuDialog.close() }
            }
            AppButton {
                height: 40; tone: VornButtonTone.Outlined; label: "По умолчанию"
                pressAction: function() { screenState.saveDefaultMtu(); mtuDialog.close() }
            }
        }
    }
}
