import QtQuick
import Vorn.Look

// The two ways into a speed test: the service's own application (or its
// site), or the quick test inside this application.
Column {
    id: chooser
    property var sheet: null
    width: parent ? parent.width : 400
    spacing: 10
    padding: 20

    Text {
        text: "Тест скорости"
        font.family: Theme.fontFamily; font.pixelSize: 22; font.weight: Font.ExtraBold
        color: Theme.onSurface
    }

    Repeater {
        model: [
            { key: "app", icon: "\ue9e4", title: "Speedtest by Ookla",
              subtitle: "Приложение Speedtest, а если его нет — ", site: "speedtest.net", trailing: "\ue89e" },
            { key: "here", icon: "\uea0b", title: "Быстрый замер в приложении",
              subtitle: "Без установки, на ближайших серверах Ookla", site: "", trailing: "\ue5cc" }
        ]
        delegate: PressableCard {
            id: row
            objectName: "chooser_" + modelData.key
            required property var modelData
            readonly property bool primary: modelData.key === "app"
            readonly property color ink: primary ? Theme.onPrimaryContainer : Theme.onSurface
            width: chooser.width - chooser.padding * 2
            height: 76
            radius: 20
            // A tap while the sheet is already leaving has nothing to close.
            onTapped: if (chooser.sheet && typeof chooser.sheet.close === "function") chooser.sheet.close(modelData.key)
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: row.primary ? Theme.primaryContainer : Theme.surfaceContainerHigh
            }
            Text {
                id: lead
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.icon; font.family: Theme.iconFontFamily; font.pixelSize: 26; color: row.ink
            }
            Column {
                x: lead.x + 26 + 14
                width: row.width - x - 16 - 22 - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width; elide: Text.ElideRight
                    text: row.modelData.title
                    font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.Bold; color: row.ink
                }
                Row {
                    width: parent.width
                    Text {
                        width: Math.min(implicitWidth, parent.width - site.implicitWidth)
                        elide: Text.ElideRight
                        text: row.modelData.subtitle
                        font.family: Theme.fontFamily; font.pixelSize: 13; color: row.ink
                    }
                    Text {
                        id: site
                        text: row.modelData.site
                        opacity: 0.8
                        font.family: Theme.fontFamily; font.pixelSize: 13; color: row.ink
                    }
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.trailing; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: row.ink
            }
        }
    }
}
