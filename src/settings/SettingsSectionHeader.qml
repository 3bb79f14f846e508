import QtQuick
import Vorn.Look

// The title over a group of tiles.
Text {
    property string title

    text: title
    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 20
    bottomPadding: 10
    color: Theme.primary
    elide: Text.ElideRight
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.weight: Font.Bold
}
