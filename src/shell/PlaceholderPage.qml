import QtQuick
import Vorn.Look

// A page that stands in for a screen not built yet: its name and what it
// will hold, centred.
Item {
    id: page

    property string heading
    property string note
    property string symbol: "\ue88a"
    default property alias actions: actionColumn.data

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.symbol
            font.family: Theme.iconFontFamily
            font.pixelSize: 48
            color: Theme.primary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.heading
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.note
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            visible: text.length > 0
        }
        Column {
            id: actionColumn
            width: parent.width
            spacing: 8
            topPadding: 8
        }
    }
}
