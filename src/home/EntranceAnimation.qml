import QtQuick

// Plays a row's entrance once: after `delay` ms it fades in and rises from
// 0.18 of its height along (0.215, 0.61, 0.355, 1.0) in 380 ms.
Item {
    id: root

    default property alias content: holder.data
    property int delay: 0
    property real progress: 0
    readonly property bool playing: timer.running || entrance.running

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        opacity: root.progress
        // A transform, so that hit tests follow the shift.
        transform: Translate { y: (1 - root.progress) * 0.18 * holder.height }
    }

    NumberAnimation {
        id: entrance
        target: root; property: "progress"; from: 0; to: 1; duration: 380
        easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }
    // The delay is read once: a later change does nothing.
    Timer {
        id: timer
        onTriggered: if (root.visible) entrance.start()
    }
    Component.onCompleted: {
        timer.interval = Math.max(1, root.delay);
        timer.start();
    }
}
