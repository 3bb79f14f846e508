import QtQuick
import Vorn.Look
import Vorn.Measure

// One metric of the speed test: icon, label, counted-up value, unit and a
// small chart of its samples.
PulseScale {
    id: tile

    property string icon
    property string label
    property var value: undefined // a number, or undefined before it is measured
    property var format: function(v) { return v.toFixed(0) }
    property string unit
    property bool active: false
    property var samples: []
    property bool relativeScale: false

    property bool animated: true
    // Type and chart rows grow together on TV.
    property real textScale: 1

    readonly property bool hasValue: value !== undefined && value !== null
    // Counts up from 0 when the value arrives.
    property real shownValue: hasValue ? value : 0
    Behavior on shownValue {
        enabled: tile.animated && tile.hasValue
        NumberAnimation { duration: 900; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] }
    }

    trigger: hasValue

    implicitHeight: box.implicitHeight

    Rectangle {
        id: box
        width: tile.width
        implicitHeight: column.implicitHeight + 22
        radius: tile.active || tile.hasValue ? 32 : 28
        color: tile.active ? Theme.primaryContainer
                           : tile.hasValue ? Qt.rgba(Theme.secondaryContainer.r, Theme.secondaryContainer.g,
                                                     Theme.secondaryContainer.b, 0.55)
                                           : Theme.surfaceContainerHigh
        readonly property color textColor: tile.active ? Theme.onPrimaryContainer : Theme.onSecondaryContainer
        Behavior on radius { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }

        Column {
            id: column
            x: 12; y: 12
            width: parent.width - 24
            Item {
                width: parent.width; height: 20 * tile.textScale
                Text {
                    text: tile.icon; font.family: Theme.iconFontFamily; font.pixelSize: 20 * tile.textScale; color: box.textColor
                }
                Text {
                    anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5ca"; font.family: Theme.iconFontFamily; font.pixelSize: 16 * tile.textScale; color: Theme.primary
                    scale: tile.hasValue ? 1 : 0
                    Behavior on scale { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] } }
                }
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width; elide: Text.ElideRight
                text: tile.label; font.family: Theme.fontFamily; font.pixelSize: 13 * tile.textScale; color: box.textColor
            }
            Text {
                width: parent.width
                fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12
                text: tile.hasValue ? tile.format(tile.shownValue) : "—"
                font.family: Theme.fontFamily; font.pixelSize: 28 * tile.textScale; font.weight: Font.Black; color: box.textColor
            }
            Text {
                width: parent.width; elide: Text.ElideRight
                text: tile.unit; font.family: Theme.fontFamily; font.pixelSize: 12 * tile.textScale; color: box.textColor
                opacity: 0.8
            }
            Item { width: 1; height: 8 }
            SpeedSparklinePainter {
                width: parent.width; height: 22 * tile.textScale
                samples: tile.samples
                relative: tile.relativeScale
                color: tile.active ? Theme.onPrimaryContainer : Theme.primary
                progress: reveal.value
                QtObject {
                    id: reveal
                    property real value: tile.samples.length >= 2 ? 1 : 0
                    Behavior on value { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }
                }
            }
        }
    }
}
