import QtQuick
import Vorn.Settings
import Vorn.Look

// A key-cap label of the desktop window: "⌘K", "⌘F", "esc"; "↵" is drawn
// as the return-key glyph.
Rectangle {
    id: cap

    property string label

    implicitWidth: Math.max(20, content.implicitWidth + 10)
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight
    radius: 6
    color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.7)

    Text {
        id: content
        anchors.centerIn: parent
        readonly property bool returnKey: cap.label === "↵"
        text: returnKey ? "\ue31b" : cap.label
        color: Theme.onSurfaceVariant
        font.family: returnKey ? Theme.iconFontFamily : Theme.fontFamily
        font.pixelSize: returnKey ? 13 : 11
        font.weight: returnKey ? Font.Normal : Font.Bold
    }
}
