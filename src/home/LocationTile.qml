import QtQuick
import Vorn.Look
import Vorn.Home

// One location of the picker: the large current tile, a list row or a grid
// cell (side or stacked form). It takes the keyboard focus, shows the focus
// ring, answers Return, Enter, Select and Space like a tap and moves the focus
// with the arrows.
Item {
    id: tile
    objectName: "locationTile"

    property var picker: null
    property string name
    property string displayName
    property string country
    property string protocol
    property bool selected: false
    property bool measuring: false
    property bool hasResult: false
    property var ms: undefined
    property var mbps: undefined
    property bool hero: false
    property bool compact: false
    property bool stacked: false
    property bool first: false
    property bool last: false
    property var corners: null
    property int columns: 1 // of the grid the tile sits in, for the arrows
    readonly property alias focusItem: surface
    signal tapped()
    signal longPressed()
    signal focusGained()

    readonly property color ink: selected ? Theme.onPrimaryContainer : Theme.onSurface
    readonly property bool showsBadge: measuring || hasResult
    readonly property var curve: [0.215, 0.61, 0.355, 1.0, 1, 1]

    function cornerOf(which) {
        if (hero)
            return 28;
        if (corners)
            return corners[which];
        return which.startsWith("top") ? (first ? 24 : 6) : (last ? 24 : 6);
    }

    // The next tile `step` tiles away in the focus chain, or null.
    function moveFocus(step) {
        let at = surface;
        let left = Math.abs(step);
        for (let guard = 0; left > 0 && guard < 1000; ++guard) {
            const next = at.nextItemInFocusChain(step > 0);
            if (!next || next === surface)
                return false;
            // The chain wraps around: never past the first or last tile.
            const y = next.mapToItem(null, 0, 0).y;
            const here = at.mapToItem(null, 0, 0).y;
            if (step > 0 ? y < here : y > here)
                return false;
            at = next;
            if (next.objectName === "locationTileBody")
                --left;
        }
        if (at === surface || at.objectName !== "locationTileBody")
            return false;
        at.forceActiveFocus(Qt.TabFocusReason);
        return true;
    }

    z: surface.activeFocus ? 1 : 0
    implicitHeight: compact ? Math.max(64, body.implicitHeight + 20) : Math.max(hero ? 80 : 68, body.implicitHeight + 20)

    FocusRing {
        anchors.fill: parent
        radius: tile.hero ? 28 : 24
        inset: -3

        CornerCard {
            id: surface
            objectName: "locationTileBody"
            width: tile.width
            height: tile.height
            activeFocusOnTab: true
            color: tile.selected ? Theme.primaryContainer : Theme.surfaceContainerHigh
            topLeftRadius: tile.cornerOf("topLeft")
            topRightRadius: tile.cornerOf("topRight")
            bottomRightRadius: tile.cornerOf("bottomRight")
            bottomLeftRadius: tile.cornerOf("bottomLeft")
            Behavior on color { ColorAnimation { duration: 280; easing.type: Easing.Bezier; easing.bezierCurve: tile.curve } }
            Behavior on topLeftRadius { NumberAnimation { duration: 280; easing.type: Easing.Bezier; easing.bezierCurve: tile.curve } }
            Behavior on topRightRadius { NumberAnimation { duration: 280; easing.type: Easing.Bezier; easing.bezierCurve: tile.curve } }
            Behavior on bottomRightRadius { NumberAnimation { duration: 280; easing.type: Easing.Bezier; easing.bezierCurve: tile.curve } }
            Behavior on bottomLeftRadius { NumberAnimation { duration: 280; easing.type: Easing.Bezier; easing.bezierCurve: tile.curve } }

            onActiveFocusChanged: if (activeFocus) tile.focusGained()
            Keys.onReturnPressed: tile.tapped()
            Keys.onEnterPressed: tile.tapped()
            Keys.onSelectPressed: tile.tapped()
            Keys.onSpacePressed: tile.tapped()
            Keys.onPressed: (event) => {
                const step = tile.picker ? tile.picker.focusStep(event.key, tile.compact ? tile.columns : 1) : 0;
                if (step !== 0)
                    event.accepted = tile.moveFocus(step);
            }
        }
    }

    Item {
        id: body
        anchors { fill: parent; margins: tile.compact ? 10 : 14 }
        implicitHeight: tile.compact ? (tile.stacked ? stackedForm.implicitHeight : sideForm.implicitHeight) : listForm.implicitHeight

        Row {
            id: listForm
            visible: !tile.compact
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 14
            FlagBadge {
                anchors.verticalCenter: parent.verticalCenter
                countryCode: tile.country; label: tile.displayName; size: tile.hero ? 48 : 40
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: listForm.width - (tile.hero ? 48 : 40) - 14 - listBadge.width
                spacing: 4
                Text {
                    width: parent.width
                    text: tile.displayName
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                    color: tile.ink
                }
                LocationProtocolChip {
                    label: tile.protocol
                    selected: tile.selected
                    tone: tile.picker ? tile.picker.chipColor(tile.protocol, Theme.dark) : Theme.outline
                }
            }
        }
        PingBadge {
            id: listBadge
            visible: !tile.compact
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            shown: tile.showsBadge
            animated: true
            gap: 8
            measuring: tile.measuring; ms: tile.ms; mbps: tile.mbps; selected: tile.selected; picker: tile.picker
        }

        Row {
            id: sideForm
            visible: tile.compact && !tile.stacked
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 8
            FlagBadge { anchors.verticalCenter: parent.verticalCenter; countryCode: tile.country; label: tile.displayName; size: 30 }
            Column {
                width: sideForm.width - 38
                spacing: 3
                Text {
                    width: parent.width
                    text: tile.displayName
                    maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                    font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.Bold
                    color: tile.ink
                }
                PingBadge {
                    visible: tile.showsBadge
                    compact: true
                    measuring: tile.measuring; ms: tile.ms; mbps: tile.mbps; selected: tile.selected; picker: tile.picker
                }
            }
        }

        Column {
            id: stackedForm
            visible: tile.compact && tile.stacked
            width: parent.width
            spacing: 6
            Item {
                width: parent.width; height: 26
                FlagBadge { countryCode: tile.country; label: tile.displayName; size: 26 }
                PingBadge {
                    visible: tile.showsBadge
                    anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                    compact: true
                    measuring: tile.measuring; ms: tile.ms; mbps: tile.mbps; selected: tile.selected; picker: tile.picker
                }
            }
            Text {
                width: parent.width
                text: tile.displayName
                maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.Bold
                color: tile.ink
            }
        }
    }

    // Qt 6.4 can still report a tap on the release that ends a long press:
    // that press opened the action sheet and must not also pick the location.
    TapHandler {
        property bool longPressSeen: false
        onPressedChanged: if (pressed) longPressSeen = false
        onTapped: if (!longPressSeen) tile.tapped()
        onLongPressed: { longPressSeen = true; Haptics.hapticConfirm(); tile.longPressed() }
    }
}
