import QtQuick
import Vorn.Look
import Vorn.Home

// Placeholder of the desktop home page until the main screens exist: the
// list's place on the left, the status pane on the right.
Item {
    id: home
    objectName: "desktopHomePlaceholder"

    property var controller
    property var openSettings: null
    property var openSubscription: null

    PlaceholderPage {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: pane.left }
        heading: "vorn"
        symbol: "\ue9e0"
        note: "Список локаций (заглушка)"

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

    DesktopStatusPane {
        id: pane
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom; margins: 16 }
        width: Math.max(380, parent.width * 0.44)
        controller: home.controller
        openSettings: function(rect, entry) { if (home.openSettings) home.openSettings(rect) }
    }
}
