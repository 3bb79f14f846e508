import QtQuick
import Vorn.Look

// One line under a choice: the label of the option that is chosen.
Text {
    width: parent ? parent.width : implicitWidth
    leftPadding: 8
    elide: Text.ElideRight
    maximumLineCount: 1
    color: Theme.onSurfaceVariant
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyMedium.pixelSize * (SharedControls.isTvMode ? 1.5 : 1)
    font.letterSpacing: Theme.bodyMedium.letterSpacing
}
