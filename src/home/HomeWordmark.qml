import QtQuick
import Vorn.Look

// "vorn" with a primary dot near the foot of the letters.
Row {
    spacing: 3
    Text {
        id: word
        text: "vorn"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.headlineSmall.pixelSize
        font.weight: Font.Black
        font.letterSpacing: -1
        lineHeight: 1.0
        color: Theme.onSurface
    }
    Rectangle {
        width: 8; height: 8; radius: 4
        color: Theme.primary
        y: word.height - height - 6
    }
}
