import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Measure

// The search field and the list's actions: add a proxy, the sort menu, the
// services check and a latency run of the subscription's locations.
Item {
    id: bar
    objectName: "locationSearchBar"

    property var controller
    property string query
    // function(): the add-proxy action.
    property var onAddProxy: null
    readonly property bool busy: controller ? controller.pingBusy : false
    readonly property bool labelledPing: DesktopListLook.pingButtonLabelled(width)

    signal queryEdited(string text)

    implicitHeight: 48

    Row {
        id: actions
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        layoutDirection: Qt.LeftToRight

        AppButton {
            objectName: "addProxyButton"
            width: 44; height: 44
            leftPadding: 0; rightPadding: 0
            tone: VornButtonTone.Tonal
            symbol: "\ue145"
            ToolTip.visible: hovered
            ToolTip.text: "Добавить прокси"
            pressAction: function() { if (typeof bar.onAddProxy === "function") bar.onAddProxy() }
        }
        DesktopSortMenu {
            controller: bar.controller
            width: 44; height: 44
        }
        AppButton {
            objectName: "servicesButton"
            width: 44; height: 44
            leftPadding: 0; rightPadding: 0
            tone: VornButtonTone.Tonal
            symbol: "\ue2db"
            ToolTip.visible: hovered
            ToolTip.text: "Где работают сервисы"
            pressAction: function() { MeasureScreens.openServicesCheck(bar, bar.controller) }
        }
        AppButton {
            id: pingButton
            objectName: "pingButton"
            // The kit's button sizes its label from its own width: give it the room.
            width: bar.labelledPing ? 16 + 18 + 8 + pingLabelMetrics.advanceWidth + 20 : 44
            height: 44
            leftPadding: bar.labelledPing ? 16 : 0
            rightPadding: bar.labelledPing ? 18 : 0
            tone: VornButtonTone.Tonal
            label: bar.labelledPing ? (bar.busy ? "Замеряем" : "Пинг") : ""
            symbol: bar.busy ? " " : "\uebca" // a blank keeps the spinner's place
            ToolTip.visible: hovered && !bar.labelledPing
            ToolTip.text: bar.busy ? "Замеряем" : "Пинг"
            pressAction: bar.busy || !bar.controller ? null : function() { HomeActions.pingLocations(bar.controller) }

            TextMetrics {
                id: pingLabelMetrics
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
                text: pingButton.label
            }
            SmallSpinner {
                visible: bar.busy
                size: 18
                stroke: 2
                color: Theme.onSurfaceVariant
                anchors.verticalCenter: parent.verticalCenter
                x: bar.labelledPing ? 16 : (parent.width - width) / 2
            }
        }
    }

    VornTextField {
        id: field
        objectName: "searchField"
        anchors.left: parent.left
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        pill: true
        symbol: "\ue8b6"
        placeholder: "Поиск локации"
        text: bar.query
        onTextChanged: if (text !== bar.query) bar.queryEdited(text)
    }
}
