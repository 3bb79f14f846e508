import QtQuick

// Shows one child built from `delegate` for the current `key`. When the key
// changes, a new child comes in with the new `value` while the old one, which
// keeps the last value of its own key, goes out; both stacked and centred.
// The current child follows value changes under the same key. The delegate's
// root declares `property var value`. Key and value are read once their
// bindings have settled, so they may change in either order.
Item {
    id: root

    property var key
    property var value: key
    property Component delegate
    property int duration: 320
    property var inCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    property var outCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]
    // Of the child's own height: where it comes from and goes to.
    property real slideFraction: 0.25
    property real scaleFrom: 1.0
    property bool fade: true
    // Children come in with the elastic-out curve (period 0.4) instead of inCurve.
    property bool elasticIn: false
    // Of a turn: where new children turn in from and old ones turn out to.
    property real turnFrom: 0
    // Children take the switcher's width instead of their own.
    property bool fillWidth: false
    // Qt.AlignRight: children sit at the right edge and scale about it.
    property int alignment: Qt.AlignHCenter

    readonly property Item current: d.current ? d.current.child : null

    implicitWidth: d.current ? d.current.width : 0
    implicitHeight: d.current ? d.current.height : 0

    QtObject {
        id: d
        property Item current: null
        property var shownKey
        property var liveValue
        property bool started: false

        function show(animated) {
            if (!root.delegate)
                return;
            const old = d.current;
            if (old && old.child)
                old.child.value = d.liveValue; // frozen from here on
            d.shownKey = root.key;
            d.liveValue = root.value;
            const slot = slotComponent.createObject(root, { progress: animated ? 0 : 1 });
            slot.child = root.delegate.createObject(slot, { value: d.liveValue });
            slot.child.value = Qt.binding(() => d.liveValue);
            d.current = slot;
            if (animated)
                slot.enter();
            if (old)
                animated ? old.leave() : old.destroy();
        }
        function switchKey() {
            if (root.key !== d.shownKey)
                d.show(root.duration > 0);
        }
        function adoptValue() {
            if (root.key === d.shownKey)
                d.liveValue = root.value;
        }
    }

    // Timers rather than Qt.callLater: they go with the switcher, so a key
    // that changes while its item is torn down runs nothing afterwards.
    Timer { id: keyLater; interval: 0; onTriggered: d.switchKey() }
    Timer { id: valueLater; interval: 0; onTriggered: d.adoptValue() }
    onKeyChanged: if (d.started) keyLater.restart()
    onValueChanged: if (d.started) valueLater.restart()
    onDelegateChanged: if (d.started) d.show(false)
    Component.onCompleted: {
        d.started = true;
        d.show(false);
    }

    Component {
        id: slotComponent
        Item {
            id: slot
            property Item child: null
            property real progress: 1
            property bool leaving: false

            width: root.fillWidth ? root.width : (child ? child.implicitWidth : 0)
            height: child ? child.height : 0
            x: root.alignment === Qt.AlignRight ? root.width - width : (root.width - width) / 2
            y: (root.height - height) / 2
            opacity: root.fade ? progress : 1
            scale: root.scaleFrom + (1 - root.scaleFrom) * progress
            transformOrigin: root.alignment === Qt.AlignRight ? Item.Right : Item.Center
            rotation: root.turnFrom * 360 * (1 - progress)
            transform: Translate { y: (1 - slot.progress) * root.slideFraction * slot.height }

            onChildChanged: if (child && root.fillWidth) child.width = Qt.binding(() => slot.width)

            function enter() {
                motion.easing.type = root.elasticIn ? Easing.OutElastic : Easing.Bezier;
                motion.easing.bezierCurve = root.inCurve;
                motion.to = 1;
                motion.restart();
            }
            function leave() {
                leaving = true;
                motion.easing.type = Easing.Bezier;
                motion.easing.bezierCurve = root.outCurve;
                motion.to = 0;
                motion.restart();
            }

            NumberAnimation {
                id: motion
                target: slot; property: "progress"; duration: root.duration
                easing.type: Easing.Bezier
                easing.amplitude: 1.0
                easing.period: 0.4
                onFinished: if (slot.leaving) slot.destroy()
            }
        }
    }
}
