import QtQuick
import Vorn.Look

// The picker's sort choice; a row closes the sheet with its order.
Item {
    id: root
    objectName: "locationSortSheet"

    property var sheet: null
    property string current: "none"

    implicitHeight: column.implicitHeight + 16

    Column {
        id: column
        width: parent.width
        Text {
            x: 24
            text: "Сортировка"
            font.family: Theme.fontFamily; font.pixelSize: 22; font.weight: Font.Bold
            color: Theme.onSurface
            bottomPadding: 12
        }
        Repeater {
            model: [{ value: "none", label: "Как в подписке", icon: "\ue8fe" },
                    { value: "ping", label: "По пингу", icon: "\ue640" },
                    { value: "name", label: "По названию", icon: "\ue053" }]
            delegate: Item {
                required property var modelData
                readonly property bool chosen: modelData.value === root.current
                objectName: "sortRow-" + modelData.value
                width: column.width
                height: 56
                Row {
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    Text { text: modelData.icon; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: chosen ? Theme.primary : Theme.onSurfaceVariant }
                    Text {
                        text: modelData.label
                        font.family: Theme.fontFamily; font.pixelSize: 16
                        font.weight: chosen ? Font.Bold : Font.Normal
                        color: chosen ? Theme.primary : Theme.onSurface
                    }
                }
                Text {
                    visible: chosen
                    anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
                    text: "\ue668"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.primary
                }
                TapHandler { onTapped: { Haptics.hapticTap(); if (root.sheet) root.sheet.close(modelData.value) } }
            }
        }
    }
}
