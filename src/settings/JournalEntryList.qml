import QtQuick
import Vorn.Look

// The rows of a journal source, newest first: time and message in a
// monospace font, problems tinted with a bar of their colour. A tap copies
// the whole line.
Column {
    id: list

    property var rows: []
    signal copyLine(string line)

    width: parent ? parent.width : 0
    spacing: 2
    topPadding: 8
    bottomPadding: 24

    Repeater {
        model: list.rows
        Rectangle {
            id: row
            required property var modelData
            required property int index
            readonly property color levelColor: modelData.level === "error" ? Theme.error
                                              : modelData.level === "warning" ? "#E0A030" : Theme.onSurfaceVariant
            // The stripe keeps the level's colour; the text takes a tone of it that reads.
            readonly property color levelInk: Theme.textTone(levelColor)
            readonly property bool problem: modelData.level !== "info"
            width: list.width
            height: line.implicitHeight + 16
            radius: index === 0 ? 16 : 6
            color: problem ? Qt.rgba(levelColor.r, levelColor.g, levelColor.b, 0.08) : Theme.surfaceContainer
            Behavior on color { ColorAnimation { duration: 200 } }

            // The bar follows the card's rounded left edge.
            Item {
                visible: row.problem
                width: 3
                height: parent.height
                clip: true
                Rectangle {
                    width: row.width
                    height: row.height
                    radius: row.radius
                    color: row.levelColor
                }
            }
            Row {
                id: line
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 8
                Text {
                    visible: text.length > 0
                    text: row.modelData.time
                    color: Theme.onSurfaceVariant
                    font.family: "monospace"
                    font.pixelSize: 12
                    lineHeight: 1.3
                }
                Text {
                    width: line.width - x
                    text: row.modelData.message
                    color: row.levelInk
                    wrapMode: Text.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: 12
                    lineHeight: 1.3
                }
            }
            TapHandler { onTapped: list.copyLine(row.modelData.text) }
        }
    }
}
