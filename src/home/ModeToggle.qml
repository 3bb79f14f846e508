import QtQuick
import Vorn.Look

// TUN or proxy: two segments, one always chosen. It shows `tunMode` and
// reports a choice; the pane hands it to the controller.
Row {
    id: toggle
    objectName: "modeToggle"

    property bool tunMode: false
    signal chosen(bool tun)

    spacing: 2

    Repeater {
        model: [{ value: true, label: "TUN", icon: "\ue62f" }, { value: false, label: "Прокси", icon: "\ue875" }]
        delegate: Rectangle {
            id: segment
            required property var modelData
            required property int index
            readonly property bool isSelected: modelData.value === toggle.tunMode
            readonly property color contentColor: isSelected ? Theme.onPrimary : Theme.onSurface

            objectName: "modeSegment" + index
            width: content.implicitWidth + 32
            height: 40
            radius: 20
            color: isSelected ? Theme.primary : Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.72)
            Behavior on color { ColorAnimation { duration: 200 } }

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6
                Text {
                    text: segment.modelData.icon
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 18
                    color: segment.contentColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: segment.modelData.label
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: segment.contentColor
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: if (!segment.isSelected) toggle.chosen(segment.modelData.value) }
        }
    }
}
