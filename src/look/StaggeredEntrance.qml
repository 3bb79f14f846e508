import QtQuick
import Vorn.Look

// Fades and slides its child in after index × 60 ms, so list items arrive
// one after another.
Item {
    id: root

    default property alias content: holder.data
    property int index: 0
    property real progress: 0
    readonly property alias running: entrance.running

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        opacity: root.progress
        // A transform, so that hit tests follow the slide.
        transform: Translate { y: (1 - root.progress) * 0.08 * holder.height }
    }

    NumberAnimation {
        id: entrance
        target: root; property: "progress"; from: 0; to: 1; duration: 520
        easing.type: Easing.Bezier; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    }
    Timer {
        id: delay
        interval: root.index * 60
        onTriggered: entrance.start()
    }
    Component.onCompleted: {
        if (index <= 0)
            entrance.start();
        else
            delay.start();
    }
}
