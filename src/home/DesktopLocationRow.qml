import QtQuick
import Vorn.Look
import Vorn.Home

// One location of the desktop list: flag, name, protocol chip, pin mark and
// latency; a click selects, a right click or a long press opens its actions.
Item {
    id: row

    property string name
    property string displayName
    property string countryCode
    property string chip
    property bool selected: false
    property bool pinned: false
    property bool measuring: false
    property var ping: undefined
    property bool greyscale: false
    signal tapped()
    signal menuRequested()

    readonly property color textColor: selected ? Theme.onPrimaryContainer : Theme.onSurface
    readonly property var standardCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]

    implicitHeight: 60

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: row.selected ? Theme.primaryContainer : "transparent"
        Behavior on color { ColorAnimation { duration: 280; easing.type: Easing.BezierSpline; easing.bezierCurve: row.standardCurve } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: hover.hovered ? 0.05 : 0
        }
    }

    FlagBadge {
        id: flag
        x: 12
        size: 38
        anchors.verticalCenter: parent.verticalCenter
        countryCode: row.countryCode
        label: row.displayName
    }

    Column {
        anchors.left: flag.right
        anchors.leftMargin: 12
        anchors.right: measure.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: row.displayName
            color: row.textColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleMedium.pixelSize
            font.weight: row.selected ? Font.ExtraBold : Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Row {
            spacing: 6
            ProtocolChip {
                label: row.chip
                selected: row.selected
                greyscale: row.greyscale
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: row.pinned
                text: "\uf10d"
                font.family: Theme.iconFontFamily
                font.pixelSize: 14
                color: row.textColor
                opacity: 0.6
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // The measurement: a spinner while measuring, else the latency; each
    // fades and scales about its right edge as they swap.
    Item {
        id: measure
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(spinner.width, pingLabel.implicitWidth)
        height: 20

        SmallSpinner {
            id: spinner
            objectName: "rowSpinner"
            size: 16
            stroke: 2
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.measuring ? 1 : 0
            visible: opacity > 0
            scale: 0.85 + 0.15 * opacity
            transformOrigin: Item.Right
            Behavior on opacity { NumberAnimation { duration: 260; easing.type: row.measuring ? Easing.BezierSpline : Easing.Linear; easing.bezierCurve: row.standardCurve } }
        }
        DesktopPingLabel {
            id: pingLabel
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ping: row.ping
            selected: row.selected
            greyscale: row.greyscale
            opacity: row.measuring ? 0 : 1
            visible: opacity > 0
            scale: 0.85 + 0.15 * opacity
            transformOrigin: Item.Right
            Behavior on opacity { NumberAnimation { duration: 260; easing.type: row.measuring ? Easing.Linear : Easing.BezierSpline; easing.bezierCurve: row.standardCurve } }
        }
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        // A long press opened the menu; its release is not also a tap.
        property bool longPressSeen: false
        onPressedChanged: if (pressed) longPressSeen = false
        onTapped: if (!longPressSeen) row.tapped()
        onLongPressed: { longPressSeen = true; row.menuRequested() }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.menuRequested()
    }
}
