import QtQuick
import Vorn.Look

// Linear progress with a wavy active track. value: 0..1, or null/undefined
// for the indeterminate sweep.
Item {
    id: root

    property var value: null
    property color color: Theme.primary
    property color trackColor: Theme.secondaryContainer

    implicitWidth: 200
    implicitHeight: 10
    height: 10

    WavyProgressItem {
        id: painter
        anchors.fill: parent
        indeterminate: root.value === null || root.value === undefined
        value: root.value === null || root.value === undefined ? 0 : root.value
        color: root.color
        trackColor: root.trackColor
        animationsDisabled: MotionPreferences.animationsDisabled
        layer.enabled: true

        NumberAnimation on phase { from: 0; to: 1; duration: 1000; loops: Animation.Infinite; running: root.visible; paused: running && !root.MotionGate.live }
        NumberAnimation on sweep { from: 0; to: 1; duration: 1750; loops: Animation.Infinite; running: root.visible; paused: running && !root.MotionGate.live }
    }
}
