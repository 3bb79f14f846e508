import QtQuick
import Vorn.Look

// A section title of "Внешний вид": small title style, weight 800, primary.
Text {
    property string title

    text: title
    width: parent ? parent.width : implicitWidth
    leftPadding: 8
    elide: Text.ElideRight
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.titleSmall.pixelSize * (SharedControls.isTvMode ? 1.5 : 1)
    font.letterSpacing: Theme.titleSmall.letterSpacing
    font.weight: Font.ExtraBold
}
