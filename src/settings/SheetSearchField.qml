import QtQuick
import QtQuick.Templates as T
import Vorn.Look

// A filled, stadium-shaped search field with a search icon.
T.TextField {
    id: field
    property string hint
    height: 52
    leftPadding: 48
    rightPadding: 16
    color: Theme.onSurface
    font.family: Theme.fontFamily
    font.pixelSize: 16
    verticalAlignment: TextInput.AlignVCenter
    background: Rectangle { radius: height / 2; color: Theme.surfaceContainerHigh }
    Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "\ue8b6"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.onSurfaceVariant }
    Text { visible: field.length === 0; x: field.leftPadding; anchors.verticalCenter: parent.verticalCenter; text: field.hint; color: Theme.onSurfaceVariant; font: field.font }
}
