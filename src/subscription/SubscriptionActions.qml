import QtQuick
import Vorn.Look
import Vorn.Subscription
import Vorn.Support

// The last block of the subscription page: renew in the bot, refresh, share
// and support.
Column {
    id: root
    objectName: "subscriptionActions"

    property var controller
    property bool expired: false
    property string url
    // Opens the in-app support chat for a link; by default the support
    // screen on the navigator that holds this page.
    property var openSupportChat: null

    spacing: 10

    SubscriptionActionsState {
        id: actions
        controller: root.controller
        onSupportChatRequested: function(url) {
            if (typeof root.openSupportChat === "function")
                root.openSupportChat(url)
            else
                SupportNavigation.openSupportChat(root, root.controller, url)
        }
    }

    AppButton {
        width: parent.width
        height: 60
        tone: VornButtonTone.Filled
        label: actions.renewLabel(root.expired)
        symbol: actions.renewIcon(root.expired)
        pressAction: function() { actions.renew() }
    }
    Row {
        width: parent.width
        spacing: 10
        readonly property real tileWidth: (width - 20) / 3
        SubscriptionActionTile {
            objectName: "refreshTile"
            width: parent.tileWidth
            icon: "\ue627"
            label: "Обновить"
            busy: actions.busy
            onTap: function() { actions.refresh() }
        }
        SubscriptionActionTile {
            objectName: "shareTile"
            width: parent.tileWidth
            icon: "\ue80d"
            label: "Поделиться"
            onTap: function() { actions.openShareSheet(root, root.url) }
        }
        SubscriptionActionTile {
            objectName: "supportTile"
            width: parent.tileWidth
            icon: "\uf0e2"
            label: "Поддержка"
            onTap: function() { actions.support() }
        }
    }
}
