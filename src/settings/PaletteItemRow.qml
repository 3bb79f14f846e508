import QtQuick
import Vorn.Settings
import QtQuick.Layouts
import Vorn.Look

// One palette result: a flag or an icon box, the title, the subtitle, the
// current mark, the latency and the return key on the highlighted row.
Rectangle {
    id: row

    property var item: ({})
    property bool selected: false
    signal hovered()
    signal tapped()

    height: 46
    radius: 12
    color: selected ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14) : "transparent"
    Behavior on color { ColorAnimation { duration: 110 } }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 0

        FlagBadge {
            visible: row.item.isLocation === true
            countryCode: row.item.countryCode || ""
            label: row.item.title || ""
            size: 30
        }
        Rectangle {
            visible: row.item.isLocation !== true
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 9
            color: row.selected ? Theme.primary : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
            Text {
                anchors.centerIn: parent
                text: row.item.icon || ""
                color: row.selected ? Theme.onPrimary : Theme.primary
                font.family: Theme.iconFontFamily
                font.pixelSize: 18
            }
        }
        Text {
            objectName: "paletteRowTitle"
            Layout.leftMargin: 12
            Layout.maximumWidth: row.width * 0.55
            text: row.item.title || ""
            elide: Text.ElideRight
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            Layout.leftMargin: 10
            Layout.fillWidth: true
            visible: (row.item.subtitle || "").length > 0
            text: row.item.subtitle || ""
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Item {
            Layout.fillWidth: true
            visible: (row.item.subtitle || "").length === 0
        }
        Text {
            visible: row.item.current === true
            Layout.leftMargin: 8
            text: "\ue5ca"
            color: Theme.primary
            font.family: Theme.iconFontFamily
            font.pixelSize: 18
        }
        Text {
            visible: (row.item.pingText || "").length > 0
            Layout.leftMargin: 10
            text: row.item.pingText || ""
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        KeyCapBadge {
            Layout.leftMargin: 10
            label: "↵"
            opacity: row.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 110 } }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: row.hovered()
        onPositionChanged: row.hovered()
        onClicked: row.tapped()
    }
}
