import QtQuick
import Vorn.Look

// A row of equal segments, one per option; the selected one is a filled pill.
// Choosing a segment (also the selected one) emits chosen with its value.
// It plays no haptic itself.
Item {
    id: root

    // [{ value, label }, ...]
    property var options: []
    // Optional glyphs, one per option.
    property var icons: []
    property var selected
    // Larger type where the screen is read from afar (TV).
    property real textScale: 1
    readonly property real segmentHeight: textScale > 1 ? 64 : 52

    signal chosen(var value)

    implicitHeight: segmentHeight
    implicitWidth: 320

    Row {
        id: row
        anchors.fill: parent
        spacing: 4

        Repeater {
            model: root.options
            delegate: Rectangle {
                id: segment
                required property var modelData
                required property int index
                readonly property bool isSelected: modelData.value === root.selected
                readonly property color contentColor: isSelected ? Theme.onPrimary : Theme.onSurfaceVariant

                width: (row.width - row.spacing * (root.options.length - 1)) / Math.max(1, root.options.length)
                height: root.segmentHeight
                radius: isSelected ? 26 : 12
                color: isSelected ? Theme.primary : Theme.surfaceContainerHighest
                Behavior on radius { NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }
                Behavior on color { ColorAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }

                Rectangle {
                    anchors.fill: parent
                    radius: 26
                    color: segment.contentColor
                    opacity: tap.pressed ? 0.12 : hover.hovered ? 0.06 : 0
                }

                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    width: Math.min(implicitWidth, segment.width - 16)
                    Text {
                        id: glyph
                        visible: !!root && !!root.icons && root.icons.length > segment.index
                        text: visible && root ? root.icons[segment.index] : ""
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 18 * root.textScale
                        color: segment.contentColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: segment.modelData.label
                        color: segment.contentColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * root.textScale
                        font.weight: segment.isSelected ? Font.ExtraBold : Font.DemiBold
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        width: Math.min(implicitWidth, segment.width - 16 - (glyph.visible ? glyph.width + 8 : 0))
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }

                HoverHandler { id: hover }
                TapHandler {
                    id: tap
                    onTapped: root.chosen(segment.modelData.value)
                }
            }
        }
    }
}
