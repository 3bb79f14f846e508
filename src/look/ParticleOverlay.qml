import QtQuick
import Vorn.Look

// Snow over the whole application for festive palettes: a layer of its own
// above the content, which takes no input; it pauses while a list scrolls
// and under reduced motion.
Item {
    id: overlay

    property bool scrolling: false
    property bool dark: Theme.dark
    readonly property alias state: overlayState

    ParticleOverlayState {
        id: overlayState
        scrolling: overlay.scrolling
        reduceMotion: MotionPreferences.animationsDisabled
        active: overlay.visible
    }

    ParticlePainter {
        objectName: "particles"
        anchors.fill: parent
        value: overlayState.value
        isDark: overlay.dark
        layer.enabled: true
    }
}
