import QtQuick
import Vorn.Look

// A centred small muted line between the messages.
Text {
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    color: Theme.onSurfaceVariant
    font.family: Theme.fontFamily
    font.pixelSize: 12
    topPadding: 8
    bottomPadding: 8
}
