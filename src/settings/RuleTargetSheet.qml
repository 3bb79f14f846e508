import QtQuick
import Vorn.Look
import Vorn.Settings

// Where one or more rules go: the four targets and "Удалить".
Item {
    id: root
    objectName: "ruleTargetSheet"

    property var sheet
    property string title
    property string current
    readonly property string currentServer: current.indexOf("server:") === 0 ? current.substring(7) : ""

    implicitHeight: column.implicitHeight + 8

    Column {
        id: column
        width: parent.width
        Text {
            x: 24
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.title
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.ExtraBold
        }
        Item { width: 1; height: 12 }
        Repeater {
            model: [
                { value: "vpn", glyph: "\ue897", title: "Через VPN", subtitle: "Через сервер, к которому подключено приложение", on: root.current === "vpn" },
                { value: "direct", glyph: "\ue5c8", title: "Напрямую", subtitle: "Мимо VPN", on: root.current === "direct" },
                { value: "block", glyph: "\ue14b", title: "Блок", subtitle: "Соединения не открываются", on: root.current === "block" },
                { value: "server", glyph: "\ue875", title: root.currentServer.length > 0 ? root.currentServer : "Через свой сервер", subtitle: "Только это — через выбранный сервер", on: root.currentServer.length > 0 }
            ]
            delegate: Item {
                required property var modelData
                width: column.width
                height: Math.max(64, texts.implicitHeight + 16)
                Text {
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.glyph
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 24
                    color: modelData.value === "direct" ? "#3FBF7F" : modelData.value === "block" ? Theme.error : Theme.primary
                }
                Column {
                    id: texts
                    x: 64
                    width: parent.width - 64 - 56
                    anchors.verticalCenter: parent.verticalCenter
                    Text { width: parent.width; elide: Text.ElideRight; text: modelData.title; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: modelData.on ? Font.ExtraBold : Font.DemiBold }
                    Text { width: parent.width; wrapMode: Text.Wrap; text: modelData.subtitle; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 13 }
                }
                Text {
                    visible: modelData.on
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5ca"
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 22
                    color: Theme.primary
                }
                TapHandler { onTapped: { Haptics.hapticTap(); root.sheet.close(modelData.value) } }
            }
        }
        Rectangle { x: 24; width: parent.width - 48; height: 1; color: Theme.outlineVariant }
        Item {
            width: column.width
            height: 56
            Row {
                x: 24
                spacing: 16
                anchors.verticalCenter: parent.verticalCenter
                Text { text: "\ue872"; font.family: Theme.iconFontFamily; font.pixelSize: 24; color: Theme.error }
                Text { text: "Удалить"; color: Theme.error; font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
            }
            TapHandler { onTapped: root.sheet.close("delete") }
        }
    }
}
