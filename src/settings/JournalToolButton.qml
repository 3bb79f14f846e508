import QtQuick
import QtQuick.Controls
import Vorn.Look

// A toolbar icon button of the journal screens, with its tooltip.
AbstractButton {
    id: button

    property string glyph
    property string tip

    implicitWidth: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.38
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip

    contentItem: Text {
        text: button.glyph
        color: Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.iconFontFamily
        font.pixelSize: 22
    }
    background: Rectangle {
        radius: 20
        color: button.pressed ? Theme.surfaceContainerHighest : "transparent"
    }
}
