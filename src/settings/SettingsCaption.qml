import QtQuick
import Vorn.Look

// A small note under a group.
Text {
    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    color: Theme.onSurfaceVariant
    wrapMode: Text.Wrap
    font.family: Theme.fontFamily
    font.pixelSize: 12
}
