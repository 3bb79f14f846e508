import QtQuick
import Vorn.Look
import Vorn.Home

// A chosen end's flag. When it first appears it sends out one ring that grows
// and fades behind it; a new badge (another choice) plays it again.
//
//   ChainEndBadge { color: Theme.primary; FlagBadge { ... } }
Item {
    id: badge
    objectName: "chainEndBadge"

    property color color: Theme.primary
    default property alias content: holder.data
    // The ring's run, 0 to 1 once; read by tests.
    property real ringProgress: 0

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    width: implicitWidth
    height: implicitHeight

    ChainRingPainter {
        anchors.centerIn: parent
        width: badge.width + 2 * ChainDiagramRules.badgeRingReach
        height: badge.height + 2 * ChainDiagramRules.badgeRingReach
        visible: badge.ringProgress < 1
        progress: badge.ringProgress
        color: badge.color
    }
    Item {
        id: holder
        anchors.fill: parent
    }

    NumberAnimation {
        id: ringRun
        target: badge; property: "ringProgress"; from: 0; to: 1; duration: 800
        easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }
    Component.onCompleted: ringRun.start()
}
