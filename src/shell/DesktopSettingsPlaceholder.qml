import QtQuick
import Vorn.Look

// Placeholder of the desktop settings window.
PlaceholderPage {
    id: settings
    objectName: "desktopSettingsPlaceholder"
    property var controller
    property var openHotkeys: null
    property string initialEntry
    heading: "Настройки"
    symbol: "\ue8b8"
    note: "Окно настроек (заглушка)" + (initialEntry ? " · " + initialEntry : "")

    AppButton {
        objectName: "openHotkeys"
        width: parent.width; height: 44
        tone: VornButtonTone.Tonal
        label: "Горячие клавиши"
        symbol: "\ue312"
        pressAction: function() { if (settings.openHotkeys) settings.openHotkeys() }
    }
}
