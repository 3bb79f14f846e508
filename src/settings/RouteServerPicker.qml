import QtQuick
import Vorn.Look
import Vorn.Settings

// "Другой сервер": a location for a rule, with search.
Item {
    id: root
    objectName: "routeServerPicker"

    property var sheet
    property var controller
    property string current

    implicitHeight: (Window.window ? Window.window.height : 800) * 0.75

    RouteServerPickerState { id: picker; controller: root.controller }

    Column {
        id: head
        x: 24
        width: parent.width - 48
        spacing: 12
        Text { text: "Другой сервер"; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 20; font.weight: Font.ExtraBold }
        SheetSearchField { width: parent.width; hint: "Поиск по серверам"; onTextChanged: picker.query = text }
    }
    Text {
        visible: picker.noServers
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Серверов пока нет: подключите подписку или добавьте прокси."
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }
    ListView {
        visible: !picker.noServers
        anchors.top: head.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: picker.rows
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            required property var modelData
            width: ListView.view.width
            height: 64
            FlagBadge { x: 24; anchors.verticalCenter: parent.verticalCenter; size: 40; countryCode: modelData.countryCode; label: modelData.displayName }
            Column {
                x: 80
                width: parent.width - 80 - 56
                anchors.verticalCenter: parent.verticalCenter
                Text { width: parent.width; elide: Text.ElideRight; text: modelData.displayName; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.Bold }
                Text { visible: modelData.protocol.length > 0; text: modelData.protocol; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 13 }
            }
            Text { visible: modelData.name === root.current; anchors.right: parent.right; anchors.rightMargin: 24; anchors.verticalCenter: parent.verticalCenter; text: "\ue5ca"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.primary }
            TapHandler { onTapped: root.sheet.close(modelData.name) }
        }
    }
}
