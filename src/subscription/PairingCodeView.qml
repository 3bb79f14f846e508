import QtQuick
import Vorn.Look

// The code split into its cells: gaps of 8, and 14 between the third and
// the fourth so that six characters read as two groups of three.
Item {
    id: root

    property string code
    property int copyCount: 0
    readonly property real cellWidth: Math.min(56, (width - 46) / 6)

    implicitHeight: cellWidth * 1.18

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        Repeater {
            model: root.code.length
            delegate: Row {
                required property int index
                PairingCodeCell {
                    width: root.cellWidth
                    character: root.code.charAt(index)
                    index: parent.index
                    copyCount: root.copyCount
                }
                Item {
                    visible: index < root.code.length - 1
                    width: index === 2 ? 14 : 8
                    height: 1
                }
            }
        }
    }
}
