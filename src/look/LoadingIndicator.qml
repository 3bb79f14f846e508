import QtQuick
import Vorn.Look

// The application's progress indicator: the expressive loader (a shape that
// morphs through seven shapes while it turns) or the lighter wavy spinner.
// The look is chosen once, when it is created.
Item {
    id: root

    property real size: 48
    property var color: null // null: the theme's primary
    property bool morphing: true
    readonly property color effectiveColor: color === null || color === undefined ? Theme.primary : color
    readonly property bool morphLook: loader.morphLook

    implicitWidth: size
    implicitHeight: size

    Loader {
        id: loader
        property bool morphLook: true
        anchors.fill: parent
        sourceComponent: morphLook ? morphComponent : spinnerComponent
        Component.onCompleted: morphLook = root.morphing
    }

    Component {
        id: morphComponent
        MorphShapeItem {
            color: root.effectiveColor
            animation: ShapeMorphAnimation { running: root.visible }
        }
    }
    Component {
        id: spinnerComponent
        CookieSpinnerItem {
            color: root.effectiveColor
            NumberAnimation on value { from: 0; to: 1; duration: 1400; loops: Animation.Infinite; running: root.visible; paused: running && !root.MotionGate.live }
        }
    }
}
