import QtQuick
import Vorn.Look
import Vorn.Subscription

// The pairing stage's badge: a cookie shape that breathes into a soft burst
// and turns while waiting, becomes the primary circle on success and takes
// the error colours on failure.
Item {
    id: badge

    property int stage: PairingState.Loading
    readonly property bool waiting: stage === PairingState.Loading || stage === PairingState.Waiting
    readonly property bool success: stage === PairingState.Success
    property real turn: 0
    property real done: 0

    width: 96
    height: 96

    NumberAnimation on turn {
        running: badge.waiting && badge.visible
        paused: running && !badge.MotionGate.live
        from: 0; to: 1; duration: 5200; loops: Animation.Infinite
    }
    NumberAnimation on done {
        running: badge.success
        from: 0; to: 1; duration: 600; easing.type: Easing.OutBack
    }

    MorphBadgeItem {
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        fromShape: badge.success ? "softBurst" : "cookie9Sided"
        toShape: badge.success ? "circle" : "softBurst"
        progress: badge.success ? Math.min(1, badge.done) : badge.stage === PairingState.Failed ? 0 : 0.5 - 0.5 * Math.cos(badge.turn * 2 * Math.PI)
        rotation: badge.success ? 45 * (1 - badge.done) : badge.stage === PairingState.Failed ? 0 : badge.turn * 360
        scale: badge.success ? 0.86 + 0.14 * Math.min(1, badge.done) : 0.92
        color: badge.stage === PairingState.Failed ? Theme.errorContainer
            : badge.success ? Qt.tint(Theme.primaryContainer, Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Math.min(1, badge.done)))
            : Theme.primaryContainer
    }
    Text {
        anchors.centerIn: parent
        text: badge.stage === PairingState.Failed ? "\ue426" : badge.success ? "\ue668" : "\ue163"
        font.family: Theme.iconFontFamily
        font.pixelSize: 40
        color: badge.stage === PairingState.Failed ? Theme.onErrorContainer
            : badge.success ? Theme.onPrimary : Theme.onPrimaryContainer
    }
}
