import QtQuick
import Vorn.Look

// Placeholder of the phone settings tab.
PlaceholderPage {
    objectName: "settingsTabPlaceholder"
    property var controller
    heading: "Настройки"
    symbol: "\ue8b8"
    note: "Вкладка настроек (заглушка)"
}
