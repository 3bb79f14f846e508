import QtQuick
import Vorn.Look
import QtQuick.Templates as T

// The slider: a thick active track in primary, a gap around a bar handle, and
// the inactive track in secondary container.
T.Slider {
    id: control

    implicitWidth: 240
    implicitHeight: 44
    padding: 6

    background: Item {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: 16
        readonly property real handleX: control.visualPosition * width

        Rectangle {
            width: Math.max(0, parent.handleX - 6)
            height: parent.height
            radius: 8
            color: control.enabled ? Theme.primary : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        }
        Rectangle {
            x: Math.min(parent.width, parent.handleX + 6)
            width: Math.max(0, parent.width - x)
            height: parent.height
            radius: 8
            color: Theme.secondaryContainer
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: 4
        height: 44
        radius: 2
        color: control.enabled ? Theme.primary : Theme.onSurface
    }
}
