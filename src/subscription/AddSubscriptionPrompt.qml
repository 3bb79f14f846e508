import QtQuick
import Vorn.Look
import Vorn.Subscription

// The phone's prompt above its navigation bar while the home tab is shown
// and no subscription is stored; an empty box of no height otherwise.
Item {
    id: root
    objectName: "addSubscriptionPrompt"

    property var controller
    property int tabIndex: 0
    // Revised on each notification of the controller.
    property bool hasLink: controller ? controller.hasSubscriptionUrl : false
    readonly property bool shown: SubscriptionText.showsAddPrompt(tabIndex, hasLink)

    width: parent ? parent.width : 0
    height: shown ? tile.height + 12 : 0
    clip: true
    Behavior on height { NumberAnimation { duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: root.shown ? [0.05, 0.7, 0.1, 1, 1, 1] : [0.3, 0, 0.8, 0.15, 1, 1] } }

    AddSubscriptionFlow {
        id: flow
        anchors.fill: parent
        controller: root.controller
    }

    AddSubscriptionTile {
        id: tile
        x: 16
        width: parent.width - 32
        opacity: root.shown ? 1 : 0
        y: root.shown ? 0 : height / 4
        Behavior on opacity { NumberAnimation { duration: 500 } }
        Behavior on y { NumberAnimation { duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1, 1, 1] } }
        icon: "\ue178"
        title: "Подключите подписку vorn"
        subtitle: "Через Telegram — в пару нажатий"
        onTap: function() { flow.start() }
    }
}
