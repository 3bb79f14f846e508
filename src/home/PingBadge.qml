import QtQuick
import Vorn.Look
import Vorn.Home

// A location's latency or speed with its level's icon and tone; a small
// loader while it is being measured.
Item {
    id: badge
    objectName: "pingBadge"

    property bool measuring: false
    property var ms: undefined
    property var mbps: undefined
    property bool selected: false
    property bool compact: false
    property var picker: null // a LocationPickerState for the level rules

    readonly property bool hasSpeed: mbps !== undefined && mbps !== null
    readonly property bool hasLatency: ms !== undefined && ms !== null
    readonly property color tone: selected ? Theme.onPrimaryContainer
        : picker ? picker.badgeTone(ms, mbps, Theme.error, Theme.dark) : Theme.primary
    property real shownMs: 0

    implicitWidth: measuring ? loader.width + 12 : row.implicitWidth
    implicitHeight: Math.max(compact ? 18 : 22, row.implicitHeight)

    onMsChanged: countUp()
    Component.onCompleted: countUp()
    function countUp() {
        count.stop();
        if (!hasLatency)
            return;
        count.from = 0;
        count.to = ms;
        count.start();
    }
    NumberAnimation { id: count; target: badge; property: "shownMs"; duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] }

    LoadingIndicator {
        id: loader
        visible: badge.measuring
        anchors.centerIn: parent
        size: badge.compact ? 18 : 22
        color: badge.selected ? Theme.onPrimaryContainer : Theme.primary
    }

    Row {
        id: row
        visible: !badge.measuring
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: badge.compact ? 4 : 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.picker ? badge.picker.badgeIcon(badge.ms, badge.mbps) : ""
            font.family: Theme.iconFontFamily
            font.pixelSize: badge.compact ? 16 : 20
            color: badge.tone
        }
        Text {
            objectName: "pingText"
            anchors.verticalCenter: parent.verticalCenter
            width: badge.compact ? implicitWidth : Math.max(48, implicitWidth)
            horizontalAlignment: Text.AlignRight
            textFormat: Text.StyledText
            font.family: Theme.fontFamily
            font.pixelSize: badge.compact ? 12 : 14
            font.weight: Font.Bold
            color: badge.selected ? Theme.onPrimaryContainer : Theme.onSurface
            text: badge.hasSpeed ? (badge.picker ? badge.picker.speedText(badge.mbps).replace(" Мбит/с", "") : "")
                                   + "<small> Мбит/с</small>"
                : !badge.hasLatency ? (badge.compact ? "нет ответа" : "нет<br>ответа")
                : Math.round(badge.shownMs) + "<small> мс</small>"
        }
    }
}
