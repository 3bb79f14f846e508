import QtQuick
import Vorn.Look

// The product word in the heaviest weight and a small primary dot on its baseline.
Row {
    spacing: 3
    Text {
        id: word
        text: "vorn"
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 34
        font.weight: Font.Black
        font.letterSpacing: -0.8
    }
    Rectangle {
        width: 10
        height: 10
        radius: 5
        color: Theme.primary
        y: word.baselineOffset - height
    }
}
