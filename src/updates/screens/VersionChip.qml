import QtQuick
import Vorn.Look

// A pill with a version or a size, with an optional leading icon.
Rectangle {
    id: chip

    property string text
    property string symbol
    property color background: Theme.surfaceContainerHighest
    property color foreground: Theme.onSurface

    color: background
    radius: height / 2
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            visible: chip.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: chip.symbol
            color: chip.foreground
            font.family: Theme.iconFontFamily
            font.pixelSize: 16
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: chip.foreground
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
}
