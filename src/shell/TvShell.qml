import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Settings
import Vorn.Subscription

// The TV and wide-screen layout: the TV home, with settings and the
// subscription pushed over it.
Item {
    id: tv
    objectName: "tvShell"

    required property var controller
    required property var shell

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: TvHomePage {
            controller: tv.controller
            isTv: tv.controller ? tv.controller.isTv : true
            openSettings: function() { stack.push(settingsTab) }
            openSubscription: function() { stack.push(subscriptionPage) }
        }
    }

    PageBackKeys { anchors.fill: parent; stack: stack }

    Component { id: settingsTab; SettingsTab { controller: tv.controller } }
    Component { id: subscriptionPage; SubscriptionPage { controller: tv.controller } }
}
