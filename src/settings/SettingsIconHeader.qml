import QtQuick
import Vorn.Look

// A section title with its icon in a small rounded square.
Item {
    id: header

    property string icon
    property string title

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 30

    Row {
        id: row
        x: 16
        y: 20
        spacing: 10
        Rectangle {
            width: 26; height: 26
            radius: 7
            color: Theme.primaryContainer
            Text {
                anchors.centerIn: parent
                text: header.icon
                font.family: Theme.iconFontFamily
                font.pixelSize: 17
                color: Theme.onPrimaryContainer
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleSmall.pixelSize > 0 ? Theme.titleSmall.pixelSize : 14
            font.weight: Font.ExtraBold
        }
    }
}
