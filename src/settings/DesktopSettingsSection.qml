import QtQuick
import Vorn.Settings
import Vorn.Look

// One section card of the settings window: its header and body, flashing a
// highlight while the sidebar jumps to it.
Rectangle {
    id: section

    property int section: 0
    property string title
    property string icon
    property bool highlighted: false
    property var blocks: []
    property var screens: null
    signal activated(string key)
    signal toggled(string key, bool value)

    readonly property var curve: [0.2, 0, 0, 1, 1, 1]
    height: column.implicitHeight + 32 + 10
    radius: 28
    color: highlighted ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08) : "transparent"
    border.width: 2
    border.color: highlighted ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.55) : "transparent"
    Behavior on color { ColorAnimation { duration: 420; easing.type: Easing.BezierSpline; easing.bezierCurve: section.curve } }
    Behavior on border.color { ColorAnimation { duration: 420; easing.type: Easing.BezierSpline; easing.bezierCurve: section.curve } }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 2

        Row {
            spacing: 12
            height: 40
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: section.icon
                color: Theme.primary
                font.family: Theme.iconFontFamily
                font.pixelSize: 26
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: section.title
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.ExtraBold
                font.letterSpacing: -0.5
            }
        }
        Loader {
            width: parent.width
            sourceComponent: section.section === 2 ? startup : plain
        }
    }
    Component {
        id: plain
        DesktopSettingsBlocks {
            blocks: section.blocks
            screens: section.screens
            onActivated: function(key) { section.activated(key) }
            onToggled: function(key, value) { section.toggled(key, value) }
        }
    }
    Component {
        id: startup
        StartupSettingsBlock {
            blocks: section.blocks
            screens: section.screens
            onActivated: function(key) { section.activated(key) }
            onToggled: function(key, value) { section.toggled(key, value) }
        }
    }
}
