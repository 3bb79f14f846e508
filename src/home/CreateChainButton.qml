import QtQuick
import QtQuick.Shapes
import Vorn.Look

// The full-width button that saves the chain: "idle" until both ends are
// chosen, then "ready" (with a shimmer as it becomes ready), "busy" while
// the save runs.
Item {
    id: root
    objectName: "createChainButton"

    property bool ready: false
    property bool busy: false
    property var onPressed: null
    // "idle", "ready" or "busy" (the builder's rule).
    property string key: "idle"
    readonly property bool pressable: ready && !busy
    property real shimmer: 0
    readonly property alias shimmering: shimmerRun.running

    implicitHeight: 56
    height: 56
    scale: shimmerRun.running ? 1 + 0.05 * Math.sin(Math.PI * Math.min(2 * shimmer, 1)) : 1

    onReadyChanged: if (ready) shimmerRun.restart()

    NumberAnimation {
        id: shimmerRun
        target: root; property: "shimmer"; from: 0; to: 1; duration: 900
    }

    AppButton {
        id: button
        objectName: "createChainPress"
        anchors.fill: parent
        pressAction: root.pressable ? function() { if (typeof root.onPressed === "function") root.onPressed() } : null
    }

    // The shimmer band, clipped to the pill by drawing it as the pill's fill.
    Shape {
        anchors.fill: parent
        visible: shimmerRun.running
        enabled: false
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: (2 * root.shimmer - 1) * root.width
                x2: x1 + root.width
                y1: 0; y2: 0
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.35) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            startX: root.height / 2; startY: 0
            PathLine { x: root.width - root.height / 2; y: 0 }
            PathArc { x: root.width - root.height / 2; y: root.height; radiusX: root.height / 2; radiusY: root.height / 2 }
            PathLine { x: root.height / 2; y: root.height }
            PathArc { x: root.height / 2; y: 0; radiusX: root.height / 2; radiusY: root.height / 2 }
        }
    }

    KeyedSwitcher {
        id: content
        objectName: "createChainContent"
        anchors.fill: parent
        key: root.key
        duration: 350
        slideFraction: 0.5
        delegate: Row {
            property var value
            spacing: 10
            // Not ready, the label is an instruction the user reads: the
            // secondary text colour rather than a disabled 38 %.
            readonly property color tint: value === "ready" ? Theme.onPrimary : Theme.onSurfaceVariant
            SmallSpinner {
                visible: parent.value === "busy"
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                stroke: 2.5
                color: Theme.onSurfaceVariant
            }
            Text {
                visible: parent.value !== "busy"
                anchors.verticalCenter: parent.verticalCenter
                text: parent.value === "ready" ? "\ue178" : "\ueacd"
                color: parent.tint
                font.family: Theme.iconFontFamily
                font.pixelSize: 22
            }
            Text {
                objectName: "createChainLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: parent.value === "busy" ? "Прокладываем путь…"
                    : parent.value === "ready" ? "Создать цепочку" : "Выбери вход и выход"
                color: parent.tint
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
            }
        }
    }
}
