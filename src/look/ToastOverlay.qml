import QtQuick
import Vorn.Look

// The message host view that the application root puts over every page: it
// shows ToastHost's current toast or plain snack bar floating at the bottom and slides it out
// when a newer one replaces it or its time is up.
Item {
    id: root

    anchors.fill: parent
    z: 1000

    ToastBar {
        id: bar
        message: ToastHost.message
        tone: ToastHost.tone
        plain: ToastHost.plain
        width: Math.min(560, root.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter
        y: ToastHost.shown ? root.height - height - 16 : root.height + 8
        opacity: ToastHost.shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 250 } }
    }

    Connections {
        target: ToastHost
        function onToastChanged() { bar.popIn() }
    }
}
