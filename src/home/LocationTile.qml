import QtQuick
import Vorn.Look
import Vorn.Home

// One location of the picker: the large current tile, a list row or a grid
// cell (side or stacked form).
Rectangle {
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
    signal tapped()
    signal longPressed()

    readonly property color ink: selected ? Theme.onPrimaryContainer : Theme.onSurface
    readonly property bool showsBadge: measuring || hasResult
    readonly property real cornerTop: hero ? 28 : corners ? corners.topLeft : first ? 24 : 6
    readonly property real cornerBottom: hero ? 28 : corners ? corners.bottomLeft : last ? 24 : 6

    implicitHeight: compact ? Math.max(64, body.implicitHeight + 20) : Math.max(hero ? 80 : 68, body.implicitHeight + 20)
    // Qt 6.4 rounds all corners alike: the top radius, with square patches below.
    radius: cornerTop
    color: selected ? Theme.primaryContainer : Theme.surfaceContainerHigh
    Behavior on color { ColorAnimation { duration: 280; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }
    Rectangle {
        visible: tile.cornerBottom < tile.cornerTop
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: tile.cornerTop
        radius: tile.cornerBottom
        color: parent.color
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
                width: listForm.width - (tile.hero ? 48 : 40) - 14 - (tile.showsBadge ? listBadge.width + 8 : 0)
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
            visible: !tile.compact && tile.showsBadge
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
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

    TapHandler {
        onTapped: tile.tapped()
        onLongPressed: { Haptics.hapticConfirm(); tile.longPressed() }
    }
}
