import QtQuick
import Vorn.Look

// Placeholder of the desktop home page until the main screens exist.
PlaceholderPage {
    id: home
    objectName: "desktopHomePlaceholder"

    property var controller
    property var openSettings: null
    property var openSubscription: null
    readonly property string statusLine: {
        switch (controller ? controller.vpn.status : "stopped") {
        case "running": return "Подключено"
        case "starting": return "Подключаемся…"
        case "stopping": return "Отключаемся…"
        case "error": return "Ошибка подключения"
        default: return "Не подключено"
        }
    }

    heading: "vorn"
    symbol: "\ue9e0"
    note: "Главный экран (заглушка) · " + statusLine

    AppButton {
        objectName: "openSettings"
        width: parent.width; height: 44
        tone: VornButtonTone.Tonal
        label: "Настройки"
        symbol: "\ue8b8"
        pressAction: function() { if (home.openSettings) home.openSettings(home.mapToGlobal(x, y)) }
    }
    AppButton {
        objectName: "openSubscription"
        width: parent.width; height: 44
        tone: VornButtonTone.Outlined
        label: "Подписка"
        symbol: "\uf20b"
        pressAction: function() { if (home.openSubscription) home.openSubscription() }
    }
}
