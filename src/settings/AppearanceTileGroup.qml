import QtQuick
import Vorn.Look
import Vorn.Settings

// Rows 3 px apart, each on its own surface: the group's outer corners 28,
// the joints 8. A row with `shown: false` is left out.
Column {
    id: group

    default property list<Item> rows

    width: parent ? parent.width : implicitWidth
    spacing: 3

    function isShown(i) { return rows[i] !== null && rows[i] !== undefined && rows[i].shown !== false }
    function positionOf(i) {
        let position = 0;
        for (let j = 0; j < i; ++j)
            if (isShown(j))
                ++position;
        return position;
    }
    readonly property int shownCount: {
        let count = 0;
        for (let j = 0; j < rows.length; ++j)
            if (isShown(j))
                ++count;
        return count;
    }

    Repeater {
        model: group.rows.length

        Item {
            id: slot
            required property int index
            readonly property int position: group.positionOf(index)
            readonly property Item row: group.rows[index]

            width: group.width
            height: row ? row.implicitHeight : 0
            visible: group.isShown(index)

            readonly property real topRadius: position === 0 ? 28 : 8
            readonly property real bottomRadius: position === group.shownCount - 1 ? 28 : 8

            SettingsTileSurface {
                anchors.fill: parent
                color: Theme.surfaceContainerHigh
                // One change signal for all corners: each reads the slot, not a sibling corner.
                topLeftRadius: slot.topRadius
                topRightRadius: slot.topRadius
                bottomLeftRadius: slot.bottomRadius
                bottomRightRadius: slot.bottomRadius
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            Component.onCompleted: {
                if (!row)
                    return;
                row.parent = slot;
                row.width = Qt.binding(function() { return slot.width; });
            }
        }
    }
}
