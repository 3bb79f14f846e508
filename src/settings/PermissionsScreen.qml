import QtQuick
import Vorn.Look
import Vorn.Settings

// "Разрешения": what the VPN needs of the system, and the way to each page.
SettingsPage {
    id: page
    objectName: "permissionsScreen"
    title: "Разрешения"

    property var controller

    PermissionsScreenState { id: permissions; controller: page.controller }

    Item {
        visible: !permissions.loaded
        width: parent.width
        height: 200
        LoadingIndicator { anchors.centerIn: parent; size: 40; morphing: false }
    }
    Column {
        visible: permissions.loaded
        width: parent.width
        SettingsSectionHeader { visible: permissions.autostart !== "none"; width: parent.width; title: "Прошивка" }
        SettingsTileGroup {
            visible: permissions.autostart !== "none"
            SettingsTile {
                icon: "\ue8c0"; title: "Автозапуск"
                subtitle: "Настройка прошивки: без неё VPN может не включаться из шторки и отключаться в фоне"
                onTapped: permissions.autostartAsksFirst() ? autostartDialog.open() : permissions.open("autostart")
            }
        }
        SettingsSectionHeader { width: parent.width; title: "Приложение" }
        SettingsTileGroup {
            SettingsTile { icon: "\ue1a4"; title: "Работа в фоне без ограничений"; subtitle: "Без неё система может не дать включить VPN из шторки"; trailing: StatusChip { granted: permissions.battery }
                onTapped: permissions.open("battery") }
            SettingsTile { icon: "\ue7f4"; title: "Уведомления"; subtitle: "Строка статуса VPN и уведомления об обновлениях"; trailing: StatusChip { granted: permissions.notifications }
                onTapped: permissions.open("notifications") }
            SettingsTile { icon: "\ue412"; title: "Камера"; subtitle: "Сканирование QR-кодов подписок"; trailing: StatusChip { granted: permissions.camera }
                onTapped: permissions.open("app") }
            SettingsTile { icon: "\ue884"; title: "Установка приложений"; subtitle: "Установка обновлений vorn"; trailing: StatusChip { granted: permissions.install }
                onTapped: permissions.open("install") }
        }
        Item { width: 1; height: 16 }
        SettingsTileGroup {
            SettingsTile { icon: "\ue8b8"; title: "Открыть настройки приложения"; onTapped: permissions.open("app") }
        }
        SettingsCaption { text: "Отозвать любое разрешение можно в системных настройках приложения." }
    }

    VornDialog {
        id: autostartDialog
        parent: page
        title: "Автозапуск"
        contentItem: Column {
            width: 360
            spacing: 16
            Text { text: "\ue8c0"; font.family: Theme.iconFontFamily; font.pixelSize: 28; color: Theme.secondary }
            Text { width: parent.width; wrapMode: Text.Wrap; text: "Найдите автозапуск и работу в фоне (обычно в разделе батареи) и разрешите их"; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 15 }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppButton { height: 44; tone: VornButtonTone.Outlined; label: "Отмена"; pressAction: function() { autostartDialog.close() } }
                AppButton { height: 44; label: "Открыть"; pressAction: function() { autostartDialog.close(); permissions.open("autostart") } }
            }
        }
    }

    component StatusChip: Rectangle {
        property bool granted: true
        implicitWidth: chipText.implicitWidth + 20
        implicitHeight: 26
        width: implicitWidth
        height: implicitHeight
        radius: 13
        color: granted ? Theme.primaryContainer : Theme.errorContainer
        Text { id: chipText; anchors.centerIn: parent; text: permissions.statusText(parent.granted); color: parent.granted ? Theme.onPrimaryContainer : Theme.onErrorContainer; font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Bold }
    }
}
