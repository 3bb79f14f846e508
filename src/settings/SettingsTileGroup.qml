import QtQuick
import Vorn.Settings

// Tiles stacked into one rounded block: each tile is wrapped in a group tile
// whose outer corners are large and whose joints are small, 3 px apart.
// A tile with `shown: false` is left out and the corners join again.
Column {
    id: group

    default property list<Item> tiles

    width: parent ? parent.width : implicitWidth
    spacing: SettingsTileKit.groupGap

    function isShown(i) {
        const tile = tiles[i];
        return tile !== null && tile !== undefined && tile.shown !== false;
    }
    function positionOf(i) {
        let position = 0;
        for (let j = 0; j < i; ++j)
            if (isShown(j))
                ++position;
        return position;
    }
    readonly property int shownCount: {
        let count = 0;
        for (let j = 0; j < tiles.length; ++j)
            if (isShown(j))
                ++count;
        return count;
    }

    Repeater {
        model: group.tiles.length

        SettingsGroupTile {
            required property int index
            readonly property int position: group.positionOf(index)

            width: group.width
            visible: group.isShown(index)
            child: group.tiles[index]
            topLeftRadius: SettingsTileKit.topRadius(position, group.shownCount)
            topRightRadius: topLeftRadius
            bottomLeftRadius: SettingsTileKit.bottomRadius(position, group.shownCount)
            bottomRightRadius: bottomLeftRadius
        }
    }
}
