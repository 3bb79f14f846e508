import QtQuick
import Vorn.Look
import Vorn.Home

// A pill with the protocol label in upper case, tinted by its protocol.
Rectangle {
    id: chip

    property string label
    property bool selected: false
    property bool greyscale: false
    readonly property color tint: DesktopListLook.chipColor(label, selected, greyscale, Theme.dark, Theme.primary,
                                                             Theme.onSurfaceVariant, Theme.onPrimaryContainer)

    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)

    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label.toUpperCase()
        // The pill keeps the protocol's colour; its word takes a tone that reads.
        color: Theme.textTone(chip.tint)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.labelSmall.pixelSize
        font.weight: Font.Bold
        font.letterSpacing: 0.4
        maximumLineCount: 1
    }
}
