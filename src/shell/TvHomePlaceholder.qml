import QtQuick
import Vorn.Look

// Placeholder of the TV and wide-screen home.
PlaceholderPage {
    id: tvHome
    objectName: "tvHomePlaceholder"
    property var controller
    property var openSettings: null
    property var openSubscription: null
    heading: "vorn"
    symbol: "\ue333"
    note: "Главный экран телевизора (заглушка)"

    AppButton {
        width: parent.width; height: 48
        tone: VornButtonTone.Tonal
        label: "Настройки"
        pressAction: function() { if (tvHome.openSettings) tvHome.openSettings() }
    }
    AppButton {
        width: parent.width; height: 48
        tone: VornButtonTone.Outlined
        label: "Подписка"
        pressAction: function() { if (tvHome.openSubscription) tvHome.openSubscription() }
    }
}
