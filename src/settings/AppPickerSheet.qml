import QtQuick
import Vorn.Look
import Vorn.Settings

// "Приложения": installed applications to add rules for.
Item {
    id: root
    objectName: "appPickerSheet"

    property var sheet
    property var controller
    property var apps: []
    property var excluded: []

    implicitHeight: (Window.window ? Window.window.height : 800) * 0.85

    AppPickerSheetState { id: picker; apps: root.apps; excluded: root.excluded }

    Column {
        id: head
        x: 24
        width: parent.width - 48
        spacing: 12
        Item {
            width: parent.width
            height: 40
            Text { anchors.verticalCenter: parent.verticalCenter; text: "Приложения"; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 20; font.weight: Font.ExtraBold }
            Rectangle {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: systemLabel.implicitWidth + 28
                height: 32
                radius: 8
                color: picker.showSystem ? Theme.secondaryContainer : "transparent"
                border.width: picker.showSystem ? 0 : 1
                border.color: Theme.outline
                Text { id: systemLabel; anchors.centerIn: parent; text: "Системные"; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 14 }
                TapHandler { onTapped: picker.showSystem = !picker.showSystem }
            }
        }
        SheetSearchField { width: parent.width; hint: "Найти приложение"; onTextChanged: picker.query = text }
    }
    ListView {
        anchors.top: head.bottom
        anchors.topMargin: 8
        anchors.bottom: addButton.top
        anchors.bottomMargin: 8
        width: parent.width
        clip: true
        model: picker.rows
        delegate: Item {
            required property var modelData
            readonly property bool chosen: picker.chosen.indexOf(modelData.package) >= 0
            width: ListView.view.width
            height: 60
            AppIconItem { x: 24; width: 40; height: 40; anchors.verticalCenter: parent.verticalCenter; packageId: modelData.package; controller: root.controller; placeholder: Theme.surfaceContainerHighest }
            Column {
                x: 80
                width: parent.width - 80 - 64
                anchors.verticalCenter: parent.verticalCenter
                Text { width: parent.width; elide: Text.ElideRight; text: modelData.label; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 15 }
                Text { width: parent.width; elide: Text.ElideRight; text: modelData.package; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 12 }
            }
            Rectangle {
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                width: 22; height: 22; radius: 4
                color: parent.chosen ? Theme.primary : "transparent"
                border.width: parent.chosen ? 0 : 2
                border.color: Theme.onSurfaceVariant
                Text { visible: parent.parent.chosen; anchors.centerIn: parent; text: "\ue5ca"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.onPrimary }
            }
            TapHandler { onTapped: picker.setChosen(modelData.package, !parent.chosen) }
        }
    }
    AppButton {
        id: addButton
        x: 24
        anchors.bottom: parent.bottom
        width: parent.width - 48
        height: 52
        label: picker.buttonText
        pressAction: picker.chosen.length === 0 ? null : function() { root.sheet.close(picker.chosen) }
    }
}
