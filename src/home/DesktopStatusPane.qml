import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home

// The desktop home page's right pane: phase, power button, mode, timer,
// selected location and traffic over the animated backdrop. It decides
// nothing itself: the power tap goes to onPower, the mode to the controller.
Item {
    id: pane
    objectName: "desktopStatusPane"

    property var controller: null
    // function(shownStatus): the home page's power handling.
    property var onPower: null
    // function(sourceRect or null, entry or null)
    property var openSettings: null
    property bool windowVisible: true
    // Off in screenshots: the clock and the spin stand still.
    property bool animated: true
    readonly property alias model: paneState
    readonly property bool showsTraffic: height >= 470

    property real clock: drift.value
    property real glow: paneState.glowTarget
    property real busy: paneState.busyTarget
    property real level: paneState.levelTarget
    readonly property var phaseCurve: [0.645, 0.045, 0.355, 1.0, 1, 1]

    Behavior on glow { enabled: pane.animated; NumberAnimation { duration: paneState.glowDuration; easing.type: Easing.Bezier; easing.bezierCurve: pane.phaseCurve } }
    Behavior on busy { enabled: pane.animated; NumberAnimation { duration: paneState.busyDuration; easing.type: Easing.Bezier; easing.bezierCurve: pane.phaseCurve } }
    Behavior on level { enabled: pane.animated; NumberAnimation { duration: paneState.levelDuration; easing.type: Easing.Bezier; easing.bezierCurve: pane.phaseCurve } }

    DriftClock {
        id: drift
        duration: 60000
        running: pane.animated
        // Paused, not stopped, while nobody can see it: the drift resumes where it was.
        paused: !pane.MotionGate.live
    }

    DesktopStatusPaneState {
        id: paneState
        controller: pane.controller
    }

    function power() {
        if (typeof pane.onPower === "function")
            pane.onPower(paneState.shownStatus)
        else
            paneState.togglePower()
    }

    StatusPaneBackdropPainter {
        id: backdrop
        objectName: "statusPaneBackdrop"
        anchors.fill: parent
        // A shape near the edge reaches past the pane.
        clip: true
        radius: 48
        t: pane.clock * 60
        glow: pane.glow
        busy: pane.busy
        level: pane.level
        surfaceContainerLow: Theme.surfaceContainerLow
        surfaceContainer: Theme.surfaceContainer
        primaryContainer: Theme.primaryContainer
        primary: Theme.primary
    }

    Item {
        id: topRow
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        height: 44

        ModeToggle {
            anchors.verticalCenter: parent.verticalCenter
            tunMode: paneState.tunMode
            onChosen: function(tun) { paneState.setDesktopMode(tun) }
        }

        AppButton {
            id: settingsButton
            objectName: "paneSettings"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44; height: 44
            tone: VornButtonTone.Tonal
            symbol: "\ue8b8"
            ToolTip.visible: hovered
            ToolTip.text: "Настройки"
            pressAction: function() {
                if (typeof pane.openSettings !== "function")
                    return
                const laidOut = settingsButton.width > 0 && settingsButton.height > 0
                const origin = settingsButton.mapToItem(null, 0, 0)
                pane.openSettings(laidOut ? Qt.rect(origin.x, origin.y, settingsButton.width, settingsButton.height)
                                          : null, null)
            }
        }
    }

    Item {
        id: centreArea
        anchors { left: parent.left; right: parent.right; top: topRow.bottom; bottom: traffic.visible ? traffic.top : parent.bottom; margins: 16 }

        Column {
            id: centre
            width: 380
            anchors.centerIn: parent
            spacing: 0
            scale: Math.min(1, centreArea.height / Math.max(1, implicitHeight), centreArea.width / width)

            DesktopPowerButton {
                anchors.horizontalCenter: parent.horizontalCenter
                phase: paneState.phase
                animated: pane.animated
                onTapped: pane.power()
            }
            Item { width: 1; height: 36 }
            DesktopStatusSwitcher {
                objectName: "phaseSwitcher"
                width: parent.width
                fillWidth: true
                key: paneState.phaseText
                value: ({ text: paneState.phaseText, failed: paneState.failed })
                delegate: Text {
                    property var value
                    objectName: "phaseText"
                    horizontalAlignment: Text.AlignHCenter
                    text: value.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineMedium.pixelSize
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -0.6
                    color: value.failed ? Theme.error : Theme.onSurface
                }
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "sessionTimer"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: timer.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLarge.pixelSize
                // The timer can sit on the backdrop's wave, where the
                // secondary text colour reads below 4.5:1.
                color: Theme.onSurface
                SessionTimerState {
                    id: timer
                    controller: pane.controller
                    connectedAt: paneState.timerStart
                }
            }
            Text {
                objectName: "failureText"
                visible: paneState.failed && text.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: paneState.failureText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.pixelSize
                color: Theme.error
            }
            Item { width: 1; height: 20 }
            DesktopStatusSwitcher {
                objectName: "pillSwitcher"
                width: parent.width
                height: 46
                key: paneState.hasSelection ? paneState.selectedName : "none"
                value: ({ has: paneState.hasSelection, country: paneState.selectedCountry,
                          name: paneState.selectedDisplayName })
                delegate: Item {
                    property var value
                    implicitWidth: value.has ? pill.implicitWidth : 1
                    implicitHeight: 46
                    LocationPill {
                        id: pill
                        visible: parent.value.has
                        anchors.fill: parent
                        countryCode: parent.value.country
                        displayName: parent.value.name
                    }
                }
            }
        }
    }

    TrafficPanel {
        id: traffic
        visible: pane.showsTraffic
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 24 }
        controller: pane.showsTraffic ? pane.controller : null
        windowVisible: pane.windowVisible
    }
}
