import QtQuick
import Vorn.Look
import Vorn.Home

// The phone home's connect control: a 164 px shape whose form, colours,
// icon and glow follow the home status; a tap toggles the tunnel.
Item {
    id: orb
    objectName: "statusOrb"

    property string status: "noServer"
    // The primary colour in use (the ping colour under "wave by ping").
    property color primary: Theme.primary
    // The platform's flag that asks to disable animations, followed as it changes.
    property bool reducedMotion: MotionPreferences.animationsDisabled
    signal toggled()

    readonly property alias model: orbState
    readonly property bool tappable: orbState.tappable
    readonly property real size: 164
    property real shape: orbState.protectedStatus ? 1 : 0
    readonly property var emphasized: [0.05, 0, 0.133333, 0.06, 0.166666, 0.4, 0.208333, 0.82, 0.25, 1, 1, 1]

    function roleColor(role) { return role === "primary" ? orb.primary : Theme[role] }

    width: size
    height: size
    activeFocusOnTab: tappable
    Accessible.role: Accessible.Button
    Accessible.name: orbState.accessibleLabel
    Accessible.onPressAction: activate()

    StatusOrbState {
        id: orbState
        status: orb.status
        reducedMotion: orb.reducedMotion
        onStatusChanged: {
            press.target = 0;
            shapeMotion.stop();
            const to = orbState.protectedStatus ? 1 : 0;
            if (orb.reducedMotion) {
                orb.shape = to;
                return;
            }
            shapeMotion.to = to;
            shapeMotion.easing.bezierCurve = to === 1 ? orb.emphasized : [0.645, 0.045, 0.355, 1.0, 1, 1];
            shapeMotion.start();
        }
    }
    NumberAnimation { id: shapeMotion; target: orb; property: "shape"; duration: 850; easing.type: Easing.Bezier }

    function activate() {
        if (!orb.tappable)
            return;
        Haptics.hapticConfirm();
        orb.toggled();
    }

    SpringFollower {
        id: press
        spring: target > 0 ? AppSprings.pressIn : AppSprings.pressOut
        target: 0
    }

    Item {
        id: layers
        anchors.fill: parent
        scale: orbState.pressScale(press.value)

        OrbGlowPainter {
            anchors.centerIn: parent
            width: orb.size * 1.64; height: width
            strength: orb.shape
            ring: orbState.ring
            color: orb.primary
        }

        KeyedSwitcher {
            id: shapeLayer
            anchors.fill: parent
            duration: 350
            inCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
            outCurve: [0.3, 0, 0.8, 0.15, 1, 1]
            slideFraction: 0
            scaleFrom: 0.85
            fillWidth: true
            key: orbState.cycler ? "cycling" : "resting"
            value: orbState.cycler
            property color fill: orb.roleColor(orbState.fillRole)
            Behavior on fill { ColorAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
            delegate: Item {
                property var value
                implicitHeight: orb.size
                // Larger than the orb, so that the turned cookie is not cut at the item's edge.
                OrbShapeItem {
                    visible: !parent.value
                    anchors.centerIn: parent
                    width: orb.size * 1.25; height: width
                    progress: orb.shape
                    rotationDegrees: orb.shape * 40
                    scaleFactor: 0.8
                    color: shapeLayer.fill
                }
                MorphShapeItem {
                    visible: !!parent.value
                    anchors.centerIn: parent
                    width: orb.size * 1.25; height: width
                    animation: parent.value ? parent.value : null
                    scaleFactor: 0.92 * 0.8
                    color: shapeLayer.fill
                }
            }
        }

        Text {
            anchors.centerIn: parent
            text: "\uf8c7"
            font.family: Theme.iconFontFamily
            font.pixelSize: 52
            color: orb.roleColor(orbState.iconRole)
            rotation: orbState.protectedStatus ? 360 : 0
            Behavior on color { ColorAnimation { duration: 350 } }
            Behavior on rotation { NumberAnimation { duration: 700; easing.type: Easing.Bezier; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1] } }
        }
    }

    Rectangle {
        visible: orb.activeFocus
        anchors.centerIn: parent
        width: 192; height: 192; radius: 96
        color: "transparent"
        border.width: 3
        border.color: Theme.primary
    }

    TapHandler {
        enabled: orb.tappable
        onPressedChanged: press.target = pressed ? 1 : 0
        onCanceled: press.target = 0
        onTapped: orb.activate()
    }
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSelectPressed: activate()
    Keys.onSpacePressed: activate()
}
