import QtQuick
import Vorn.Settings
import Vorn.Look

// A small title over a card of the settings window.
Text {
    width: parent ? parent.width : implicitWidth
    leftPadding: 8
    topPadding: 14
    bottomPadding: 8
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.weight: Font.Bold
}
