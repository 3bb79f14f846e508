import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "Резервное копирование": which sections take part, export and import.
SettingsPage {
    id: page
    objectName: "backupScreen"
    title: "Резервное копирование"

    property var controller

    BackupScreenState { id: screenState; controller: page.controller }

    component SectionBox: Item {
        id: box
        property string label
        property bool checked
        signal toggled(bool on)
        width: parent ? parent.width : 0
        height: 44
        Rectangle {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            radius: 4
            color: box.checked ? Theme.primary : "transparent"
            border.width: box.checked ? 0 : 2
            border.color: Theme.onSurfaceVariant
            Text {
                anchors.centerIn: parent
                visible: box.checked
                text: "\ue5ca"
                font.family: Theme.iconFontFamily
                font.pixelSize: 16
                color: Theme.onPrimary
            }
        }
        Text {
            anchors.left: mark.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: box.label
            color: Theme.onSurface
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }
        MouseArea {
            anchors.fill: parent
            onClicked: { Haptics.hapticTap(); box.toggled(!box.checked) }
        }
    }

    component Card: Rectangle {
        default property alias body: inner.data
        width: parent ? parent.width : 0
        height: inner.height + 32
        radius: 28
        color: Theme.surfaceContainerHigh
        Column {
            id: inner
            x: 18
            y: 16
            width: parent.width - 36
            spacing: 4
        }
    }

    Column {
        width: parent.width
        spacing: 12

        Card {
            objectName: "exportCard"
            Text {
                text: "Экспорт"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                bottomPadding: 4
                text: "Файл можно перенести на другое устройство"
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            SectionBox { label: "Раздельное туннелирование"; checked: screenState.splitTunneling; onToggled: function(on) { screenState.splitTunneling = on } }
            SectionBox { label: "Подписка"; checked: screenState.subscription; onToggled: function(on) { screenState.subscription = on } }
            SectionBox { label: "Настройки приложения"; checked: screenState.appSettings; onToggled: function(on) { screenState.appSettings = on } }
            Item { width: 1; height: 8 }
            AppButton {
                objectName: "exportButton"
                width: parent.width
                label: "Экспорт в файл"
                symbol: "\ue2c6"
                pressAction: function() { Haptics.hapticConfirm(); screenState.exportNow() }
            }
        }
        Card {
            objectName: "importCard"
            Text {
                text: "Импорт"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                bottomPadding: 8
                text: "Восстановится то, что отмечено выше"
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            AppButton {
                objectName: "importButton"
                width: parent.width
                tone: VornButtonTone.Tonal
                label: "Импорт из файла"
                symbol: "\ue2c4"
                pressAction: function() { screenState.importNow() }
            }
        }
    }
}
