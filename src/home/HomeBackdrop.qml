import QtQuick
import Vorn.Look
import Vorn.Home

// The phone home's slow background: surface, a glow behind the orb while
// connecting or protected, and four drifting shapes on a 60 s clock that
// stands still while the page scrolls and under reduced motion.
Item {
    id: backdrop

    property real busy: 0
    property real protectedLevel: 0
    property color primary: Theme.primary
    property bool scrolling: false
    // The platform's flag that asks to disable animations, followed as it changes.
    property bool reducedMotion: MotionPreferences.animationsDisabled
    property bool animated: true
    property real clock: drift.value
    property real busyLevel: busy
    property real protectedShown: protectedLevel
    readonly property var curve: [0.645, 0.045, 0.355, 1.0, 1, 1]

    Behavior on busyLevel { enabled: backdrop.animated; NumberAnimation { duration: 900; easing.type: Easing.Bezier; easing.bezierCurve: backdrop.curve } }
    Behavior on protectedShown { enabled: backdrop.animated; NumberAnimation { duration: 1600; easing.type: Easing.Bezier; easing.bezierCurve: backdrop.curve } }

    // Paused, not restarted: the drift resumes from where it stopped.
    DriftClock {
        id: drift
        duration: 60000
        running: true
        paused: !backdrop.animated || backdrop.reducedMotion || backdrop.scrolling || !backdrop.MotionGate.live
    }

    HomeBackdropPainter {
        objectName: "homeBackdropPainter"
        anchors.fill: parent
        t: backdrop.clock * 60
        busy: backdrop.busyLevel
        protectedLevel: backdrop.protectedShown
        surface: Theme.surface
        primary: backdrop.primary
        primaryContainer: Theme.primaryContainer
        surfaceContainerHighest: Theme.surfaceContainerHighest
    }
}
