import QtQuick
import Vorn.Look
import Vorn.Home
import Vorn.Subscription

// The desktop window's main page: the wordmark, the subscription, the search
// bar and every location on the left, the status pane on the right; before
// anything is set up, the pairing panel and "Добавить прокси" instead.
Item {
    id: page
    objectName: "desktopHomePage"

    property var controller
    // function(link): the pairing panel's received subscription link.
    property var onSubscriptionAdded: function(link) { pageState.addSubscription(link) }
    // function(sourceRect or null, entry or null)
    property var openSettings: null
    // function()
    property var openSubscription: null
    // Off in screenshots: the pane's clocks stand still.
    property bool animated: true
    readonly property alias state: pageState
    readonly property real leftWidth: pageState.leftColumnWidth(width)

    DesktopHomePageState {
        id: pageState
        controller: page.controller
    }

    // The one automatic ping waits for the first frame.
    Connections {
        id: firstFrame
        target: page.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            pageState.afterFirstFrame()
        }
    }

    function addProxy() { HomeActions.openAddProxySheet(page, page.controller) }

    Item {
        id: main
        objectName: "homeMain"
        anchors.fill: parent
        visible: !pageState.emptyState

        // Made when first shown (an empty start shows the pairing instead),
        // then kept.
        Loader {
            x: 20
            y: 12
            width: page.leftWidth - 28
            height: parent.height - 24
            active: !pageState.emptyState || item !== null
            sourceComponent: Column {
                id: left
                spacing: 14

                DesktopWordmark { objectName: "wordmark"; x: 4 }

                Loader {
                    id: subscriptionSlot
                    width: parent.width
                    sourceComponent: pageState.hasSubscription ? subscriptionCard : addSubscriptionButton
                }

                LocationSearchBar {
                    id: search
                    width: parent.width
                    controller: page.controller
                    query: pageState.query
                    onAddProxy: page.addProxy
                    onQueryEdited: function(text) { pageState.query = text }
                }

                DesktopLocationList {
                    id: list
                    width: parent.width
                    height: left.height - y
                    controller: page.controller
                    query: pageState.query
                    onSelect: function(name) { pageState.select(name) }
                }
            }
        }

        Loader {
            id: paneSlot
            x: page.leftWidth
            y: 12
            width: page.width - x - 12
            height: page.height - 24
            active: !pageState.emptyState
            sourceComponent: DesktopStatusPane {
                controller: page.controller
                animated: page.animated
                onPower: function(status) { pageState.power(status) }
                openSettings: page.openSettings
            }
        }
    }

    Item {
        id: empty
        objectName: "homeEmpty"
        anchors.fill: parent
        visible: pageState.emptyState

        Column {
            anchors.centerIn: parent
            width: Math.min(460, parent.width - 48)
            spacing: 20

            Loader {
                width: parent.width
                active: pageState.emptyState
                sourceComponent: TelegramPairingPanel {
                    controller: page.controller
                    desktop: true
                    onLinked: function(link) {
                        if (typeof page.onSubscriptionAdded === "function")
                            page.onSubscriptionAdded(link)
                    }
                }
            }
            AppButton {
                objectName: "emptyAddProxy"
                width: parent.width
                height: 52
                tone: VornButtonTone.Tonal
                label: "Добавить прокси"
                symbol: "\ue145"
                pressAction: page.addProxy
            }
        }
    }

    Component {
        id: subscriptionCard
        SubscriptionStatusCard {
            controller: page.controller
            onTap: function() { if (typeof page.openSubscription === "function") page.openSubscription() }
        }
    }
    Component {
        id: addSubscriptionButton
        AppButton {
            objectName: "addSubscription"
            height: 48
            tone: VornButtonTone.Filled
            label: "Добавить подписку vorn"
            symbol: "\ue8f6"
            pressAction: function() { if (typeof page.openSubscription === "function") page.openSubscription() }
        }
    }
}
