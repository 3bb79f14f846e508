import QtQuick
import Vorn.Look

// Placeholder of the desktop settings window.
PlaceholderPage {
    objectName: "desktopSettingsPlaceholder"
    property var controller
    property string initialEntry
    heading: "Настройки"
    symbol: "\ue8b8"
    note: "Окно настроек (заглушка)" + (initialEntry ? " · " + initialEntry : "")
}
