import QtQuick
import Vorn.Look

// A location's protocol as a small tinted pill.
Rectangle {
    id: chip
    property string label
    property bool selected: false
    property color tone: "grey"
    readonly property color ink: selected ? Theme.onPrimaryContainer : tone

    visible: label.length > 0
    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.14)
    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        // The pill keeps the protocol's colour; its word takes a tone that reads.
        color: Theme.textTone(chip.ink)
    }
}
