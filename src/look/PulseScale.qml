import QtQuick
import Vorn.Look

// Makes its child jump once (to 1.07 and back with an elastic settle) each
// time trigger turns true. A trigger already true when shown does nothing.
Item {
    id: root

    default property alias content: holder.data
    property bool trigger: false
    readonly property alias running: pulse.running

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // The first value (set while the item is built) is not a change.
    property bool shown: false
    Component.onCompleted: shown = true
    onTriggerChanged: if (shown && trigger) pulse.restart()

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
    }

    SequentialAnimation {
        id: pulse
        NumberAnimation {
            target: holder; property: "scale"; from: 1.0; to: 1.07; duration: 175
            easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1.0, 1, 1]
        }
        NumberAnimation {
            target: holder; property: "scale"; from: 1.07; to: 1.0; duration: 525
            easing.type: Easing.OutElastic; easing.amplitude: 1.0; easing.period: 0.4
        }
    }
}
