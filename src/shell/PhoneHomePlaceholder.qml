import QtQuick
import Vorn.Look

// Placeholder of the phone home tab.
PlaceholderPage {
    objectName: "phoneHomePlaceholder"
    property var controller
    heading: "Главная"
    symbol: "\ue9e0"
    note: "Главный экран телефона (заглушка)"
}
