import QtQuick
import Vorn.Look

// On TV, a card that grows to 1.05 and inverts its colours while the focus is
// inside it; elsewhere just its child. Children read `scheme` for the roles
// in effect and the attached TvFocus.focused for the flag.
Item {
    id: root

    default property alias content: holder.data
    property real radius: 0
    property bool tvMode: SharedControls.isTvMode

    // Marks the nearest card for SharedControls.isTvFocused.
    readonly property bool isTvFocusScope: true
    property bool tvFocused: false
    readonly property var scheme: tvFocused ? SharedControls.invertedScheme(Theme) : Theme

    function contains(item) {
        for (let it = item; it; it = it.parent) {
            if (it === holder)
                return true;
        }
        return false;
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Connections {
        target: root.Window.window
        enabled: root.tvMode
        function onActiveFocusItemChanged() {
            const inside = root.contains(root.Window.activeFocusItem);
            if (inside !== root.tvFocused)
                root.tvFocused = inside;
        }
    }

    scale: tvMode && tvFocused ? 1.05 : 1.0
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }

    // Drawn at the grown size under a counter-scale, so that its rounded
    // corners are rasterised at their final size instead of being scaled up
    // with steps.
    Rectangle {
        objectName: "tvFocusBackground"
        visible: root.tvMode
        anchors.centerIn: parent
        width: parent.width * root.scale
        height: parent.height * root.scale
        scale: 1 / root.scale
        radius: root.radius * root.scale
        antialiasing: true
        color: root.tvFocused ? Theme.inverseSurface : Qt.rgba(Theme.inverseSurface.r, Theme.inverseSurface.g, Theme.inverseSurface.b, 0)
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }
    }

    Item {
        id: holder
        anchors.fill: parent
        // Controls inside take their default text colour from the palette.
        palette.windowText: root.tvFocused ? root.scheme.onSurface : Theme.onSurface
        palette.text: root.tvFocused ? root.scheme.onSurface : Theme.onSurface
        palette.buttonText: root.tvFocused ? root.scheme.onSurface : Theme.onSurface
    }
}
