import QtQuick
import Vorn.Settings
import Vorn.Look

// The title of a group of palette results.
Text {
    property string title
    property bool first: false
    text: title
    leftPadding: 10
    topPadding: first ? 6 : 12
    bottomPadding: 6
    color: Theme.onSurfaceVariant
    font.family: Theme.fontFamily
    font.pixelSize: 12
    font.weight: Font.Bold
    font.letterSpacing: 0.2
}
