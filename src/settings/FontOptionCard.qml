import QtQuick
import Vorn.Look

// One font: the sample "Аа Яя" in the card's own family; primary while chosen.
Rectangle {
    id: card

    property bool selected: false
    property string family
    property bool bold: false
    signal tapped()
    readonly property real ts: SharedControls.isTvMode ? 1.5 : 1

    width: 78 * ts
    height: 56 * ts
    radius: 18
    color: selected ? Theme.primary : Theme.surfaceContainerHighest
    Behavior on color { ColorAnimation { duration: 200 } }

    Text {
        anchors.centerIn: parent
        text: "Аа Яя"
        color: card.selected ? Theme.onPrimary : Theme.onSurface
        font.family: card.family
        font.pixelSize: 16 * card.ts
        font.weight: card.bold ? Font.Bold : Font.Medium
    }
    TapHandler {
        onTapped: {
            Haptics.hapticTap();
            card.tapped();
        }
    }
}
