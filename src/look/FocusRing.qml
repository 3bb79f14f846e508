import QtQuick
import Vorn.Look

// A 3 px ring in the primary colour just outside its child, shown while the
// focus is inside the child and the user is on the keyboard. It takes no
// focus or pointer input and does not change the layout.
Item {
    id: root

    default property alias content: holder.data
    property real radius: 0
    property real inset: -3

    // Set only from focus changes of the subtree.
    property bool focused: false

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
        function onActiveFocusItemChanged() { root.focused = root.contains(root.Window.activeFocusItem) }
    }
    Component.onCompleted: focused = contains(Window.activeFocusItem)

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: root.inset
        radius: root.radius - root.inset
        color: "transparent"
        border.width: 3
        border.color: Theme.primary
        opacity: root.focused && SharedControls.keyboardHighlight ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
}
