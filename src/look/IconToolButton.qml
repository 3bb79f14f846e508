import QtQuick
import QtQuick.Controls
import Vorn.Look

// A round title-bar icon button with its tooltip: shown on hover, and for a
// moment after a long press where there is no pointer. Selected fills the
// circle. A glyph, or any content given as children (a flag, say).
AbstractButton {
    id: button

    property string glyph
    property string tooltip
    property bool selected: false
    default property alias content: holder.data
    readonly property bool tooltipShown: ToolTip.visible

    implicitWidth: 44
    implicitHeight: 44
    opacity: enabled ? 1 : 0.38
    hoverEnabled: true
    Accessible.name: tooltip

    ToolTip.text: tooltip
    ToolTip.delay: held.running ? 0 : 500
    ToolTip.visible: tooltip.length > 0 && (hovered || held.running)
    onPressAndHold: held.restart()
    Timer { id: held; interval: 1500 }

    background: Rectangle {
        radius: width / 2
        color: button.selected ? Theme.secondaryContainer
            : button.pressed ? Theme.surfaceContainerHighest : "transparent"
    }
    contentItem: Item {
        id: holder
        Text {
            visible: button.glyph.length > 0
            anchors.centerIn: parent
            text: button.glyph
            font.family: Theme.iconFontFamily
            font.pixelSize: 22
            color: button.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
        }
    }
}
