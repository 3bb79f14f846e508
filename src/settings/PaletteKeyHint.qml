import QtQuick
import Vorn.Settings
import Vorn.Look

// A key cap and what the key does, in the palette's footer.
Row {
    property string keyText
    property string label
    spacing: 6
    KeyCapBadge { label: parent.keyText; anchors.verticalCenter: parent.verticalCenter }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.label
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
    }
}
