import QtQuick
import Vorn.Look

// The ticket's state as a pill: muted when closed, primary while open.
Rectangle {
    id: chip

    property bool closed: false

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 24
    radius: height / 2
    color: closed ? Theme.surfaceContainerHighest : Theme.primaryContainer

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.closed ? "закрыто" : "открыто"
        color: chip.closed ? Theme.onSurfaceVariant : Theme.onPrimaryContainer
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Bold
    }
}
