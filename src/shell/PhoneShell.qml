import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Settings
import Vorn.Subscription

// The phone shell: three swipeable tabs over a navigation bar whose pill
// follows the finger.
Item {
    id: phone
    objectName: "phoneShell"

    required property var controller
    required property var shell
    readonly property var tabs: shell.mainShell
    readonly property real page: pages.width > 0 ? pages.contentX / pages.width : tabs.index

    // The tabs' vertical lists tell the shell while they move (the festive
    // snow pauses meanwhile).
    function watchLists(item) {
        if (!item)
            return;
        const list = item;
        if (list.movingVertically !== undefined && list.orientation !== ListView.Horizontal
                && list.flickableDirection !== Flickable.HorizontalFlick) {
            list.movementStarted.connect(function() { phone.shell.scrollActivity.track(list.movingVertically, 0) });
            list.movementEnded.connect(function() { phone.shell.scrollActivity.track(true, 2) });
        }
        for (let i = 0; i < item.children.length; ++i)
            watchLists(item.children[i]);
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {
            ListView {
                id: pages
                objectName: "tabPages"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: prompt.top
                orientation: ListView.Horizontal
                // Only for the finger: a relayout (the prompt above the bar
                // grows or shrinks, a new width) would otherwise snap the pages
                // to where they were laid out, against a tapped slide.
                snapMode: pages.moving ? ListView.SnapOneItem : ListView.NoSnap
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                model: 3
                delegate: Loader {
                    width: pages.width
                    height: pages.height
                    sourceComponent: index === 0 ? homeTab : index === 1 ? subscriptionTab : settingsTab
                    onLoaded: phone.watchLists(item)
                }
                onContentXChanged: phone.tabs.onPageScroll(width > 0 ? contentX / width : 0, 0)
                onMovementEnded: phone.tabs.setTab(Math.round(phone.page))
                // A rebuilt shell (after a layout switch) opens on the kept tab.
                onWidthChanged: Qt.callLater(function() {
                    if (!pages.moving && !slide.running)
                        pages.contentX = phone.tabs.index * pages.width
                })

                NumberAnimation {
                    id: slide
                    target: pages
                    property: "contentX"
                    duration: phone.tabs.tabAnimationMs
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
                    // A new width during the slide leaves it short of the tab.
                    onFinished: {
                        phone.tabs.setTab(Math.round(phone.page))
                        pages.contentX = phone.tabs.index * pages.width
                    }
                }
            }

            AddSubscriptionPrompt {
                id: prompt
                anchors.bottom: bar.top
                controller: phone.controller
                tabIndex: phone.tabs.index
            }

            Rectangle {
                id: bar
                objectName: "navigationBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 80
                color: Theme.navigationBarBackground.a > 0 ? Theme.navigationBarBackground : Theme.surfaceContainerHigh

                Rectangle {
                    objectName: "indicator"
                    width: phone.tabs.indicatorWidth(phone.page)
                    height: 32
                    radius: 999
                    y: 12
                    x: phone.tabs.indicatorCenter(phone.page, bar.width) - width / 2
                    color: Theme.secondaryContainer
                }

                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [ { label: "Главная", icon: "\ue9e0" }, { label: "Подписка", icon: "\uf20b" },
                                 { label: "Настройки", icon: "\ue8b8" } ]
                        delegate: Item {
                            width: bar.width / 3
                            height: bar.height
                            Text {
                                y: 16
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.icon
                                font.family: Theme.iconFontFamily
                                font.pixelSize: 24
                                color: phone.tabs.index === index ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                            }
                            Text {
                                y: 50
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.navigationLabelSize
                                color: Theme.onSurface
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: phone.tabs.selectTab(index, phone.page)
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: phone.tabs
        function onMoveToPage(index, animate) {
            slide.stop()
            if (animate) {
                slide.to = index * pages.width
                slide.start()
            } else {
                pages.contentX = index * pages.width
            }
        }
        function onClearFocus() { phone.forceActiveFocus() }
    }

    PageBackKeys { anchors.fill: parent; stack: stack }

    Component { id: homeTab; PhoneHomePage { controller: phone.controller } }
    // The host's home-screen panel follows the colours in use.
    PanelColourSync { controller: phone.controller }
    Component { id: subscriptionTab; SubscriptionPage { controller: phone.controller } }
    Component { id: settingsTab; SettingsTab { controller: phone.controller } }
}
