import QtQuick
import Vorn.Look
import Vorn.Home

// A location's latency or speed with its level's icon and tone; a small
// loader while it is being measured. With `animated`, a new reading
// cross-fades in, growing from 0.85 at the right edge, and the room the badge
// takes (with `gap` before it) follows over the same 260 ms.
Item {
    id: badge
    objectName: "pingBadge"

    property bool shown: true
    property bool measuring: false
    property var ms: undefined
    property var mbps: undefined
    property bool selected: false
    property bool compact: false
    property bool animated: false
    property real gap: 0
    property var picker: null // a LocationPickerState for the level rules

    readonly property string key: picker ? picker.badgeKey(shown, measuring, ms, mbps) : ""
    readonly property var curve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    readonly property real targetSpace: switcher.implicitWidth > 0 ? switcher.implicitWidth + gap : 0
    property real space: targetSpace
    Behavior on space {
        enabled: badge.animated
        NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: badge.curve }
    }

    implicitWidth: space
    implicitHeight: Math.max(compact ? 18 : 22, switcher.implicitHeight)

    KeyedSwitcher {
        id: switcher
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        height: implicitHeight
        alignment: Qt.AlignRight
        key: badge.key
        value: ({ shown: badge.key !== "", measuring: badge.measuring, ms: badge.ms, mbps: badge.mbps })
        duration: badge.animated ? 260 : 0
        inCurve: badge.curve
        outCurve: badge.curve
        slideFraction: 0
        scaleFrom: 0.85
        delegate: faceComponent
    }

    Component {
        id: faceComponent
        Item {
            id: face
            objectName: "pingBadgeFace"
            property var value
            readonly property bool empty: !value || !value.shown
            readonly property bool measuring: !empty && value.measuring
            readonly property var ms: empty ? undefined : value.ms
            readonly property var mbps: empty ? undefined : value.mbps
            readonly property bool hasSpeed: mbps !== undefined && mbps !== null
            readonly property bool hasLatency: ms !== undefined && ms !== null
            readonly property color tone: badge.selected ? Theme.onPrimaryContainer
                : badge.picker ? badge.picker.badgeTone(ms, mbps, Theme.error, Theme.dark) : Theme.primary
            property real shownMs: 0

            implicitWidth: empty ? 0 : measuring ? loader.width + 12 : row.implicitWidth
            implicitHeight: empty ? 0 : Math.max(badge.compact ? 18 : 22, row.implicitHeight)
            width: implicitWidth
            height: implicitHeight

            // Each reading counts up from 0 once, when its face comes in.
            Component.onCompleted: if (hasLatency && !hasSpeed && !measuring) count.start()
            NumberAnimation {
                id: count
                target: face; property: "shownMs"; from: 0; to: face.hasLatency ? face.ms : 0
                duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: badge.curve
            }

            LoadingIndicator {
                id: loader
                visible: face.measuring
                anchors.centerIn: parent
                size: badge.compact ? 18 : 22
                color: badge.selected ? Theme.onPrimaryContainer : Theme.primary
            }

            Row {
                id: row
                visible: !face.empty && !face.measuring
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: badge.compact ? 4 : 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: badge.picker ? badge.picker.badgeIcon(face.ms, face.mbps) : ""
                    font.family: Theme.iconFontFamily
                    font.pixelSize: badge.compact ? 16 : 20
                    color: face.tone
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
                    text: face.hasSpeed ? (badge.picker ? badge.picker.speedText(face.mbps).replace(" Мбит/с", "") : "")
                                           + "<small> Мбит/с</small>"
                        : !face.hasLatency ? (badge.compact ? "нет ответа" : "нет<br>ответа")
                        // An answer within the first millisecond is "<1", not 0.
                        : (face.ms < 1 ? "&lt;1" : Math.round(face.shownMs)) + "<small> мс</small>"
                }
            }
        }
    }
}
