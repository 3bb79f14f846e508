import QtQuick
import Vorn.Settings
import Vorn.Look

// A card of rows with thin dividers; its height follows rows that come and go.
Rectangle {
    id: card

    property var rows: []
    signal activated(string key)
    signal toggled(string key, bool value)

    width: parent ? parent.width : implicitWidth
    height: column.implicitHeight
    radius: 28
    color: Theme.surfaceContainerLow
    clip: true
    Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }

    Column {
        id: column
        width: parent.width
        Repeater {
            model: card.rows
            Column {
                required property var modelData
                required property int index
                width: column.width
                Rectangle {
                    visible: index > 0
                    x: 70
                    width: parent.width - 70
                    height: 1
                    color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.6)
                }
                DesktopSettingsRow {
                    objectName: "row_" + modelData.key
                    width: parent.width
                    kind: modelData.kind
                    key: modelData.key
                    icon: modelData.icon
                    title: modelData.title
                    subtitle: modelData.subtitle
                    value: modelData.value
                    first: index === 0
                    last: index === card.rows.length - 1
                    onActivated: card.activated(modelData.key)
                    onToggled: function(value) { card.toggled(modelData.key, value) }
                }
            }
        }
    }
}
