import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Subscription

// The TV and wide-screen home: the subscription card, "Добавить прокси" and
// the locations on the left, the status card with the pulse power button on
// the right, all reachable with the remote's direction keys.
FocusScope {
    id: page
    objectName: "tvHomePage"

    property var controller: null
    property var onSubscriptionAdded: null
    property var openSettings: null
    property var openSubscription: null
    property bool isTv: true
    property bool animated: true
    readonly property alias model: tv

    TvHomeState {
        id: tv
        controller: page.controller
        onToastRequested: function(text, tone) { ToastHost.showToast(text, tone) }
    }
    Component.onCompleted: Qt.callLater(function() { tv.autoPingIfEnabled() })

    function roleColor(role) {
        if (role === "good") return "#3FBF7F";
        if (role === "fair") return "#E0A33A";
        return Theme[role];
    }

    Item {
        anchors { fill: parent; leftMargin: 48; rightMargin: 48; topMargin: 27; bottomMargin: 27 }

        Column {
            visible: tv.empty
            anchors.centerIn: parent
            // Room for the pairing row's QR code and a readable column beside it.
            width: Math.min(parent.width, 1000)
            spacing: 24
            TelegramPairingPanel {
                width: parent.width
                controller: page.controller
                desktop: false
                onLinked: function(link) {
                    if (typeof page.onSubscriptionAdded === "function")
                        page.onSubscriptionAdded(link)
                    else
                        tv.addSubscription(link)
                }
            }
            AppButton {
                objectName: "tvAddProxy"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(260, implicitWidth); height: 52
                tone: VornButtonTone.Tonal
                symbol: "\ue145"
                label: "Добавить прокси"
                pressAction: function() { HomeActions.openAddProxySheet(page, page.controller) }
            }
        }

        Row {
            visible: !tv.empty
            anchors.fill: parent
            spacing: 40

            Column {
                id: left
                width: (parent.width - 40) * 11 / 20
                height: parent.height
                spacing: 16

                SubscriptionTrafficCard {
                    visible: tv.hasSummary
                    width: parent.width
                    usedBytes: tv.usedBytes
                    totalBytes: tv.totalBytes
                    expiresAt: tv.expiresAt
                    onTap: function() { if (page.openSubscription) page.openSubscription() }
                }
                AppButton {
                    visible: !tv.hasSummary
                    width: Math.max(320, implicitWidth); height: 52
                    symbol: "\ue7fd"
                    label: "Добавить подписку vorn"
                    pressAction: function() { if (page.openSubscription) page.openSubscription() }
                }
                AppButton {
                    id: addProxy
                    objectName: "tvAddProxy"
                    width: Math.max(260, implicitWidth); height: 52
                    tone: VornButtonTone.Tonal
                    symbol: "\ue145"
                    label: "Добавить прокси"
                    pressAction: function() { HomeActions.openAddProxySheet(page, page.controller) }
                    KeyNavigation.down: list
                    KeyNavigation.right: power
                }

                Item {
                    width: parent.width
                    height: left.height - y
                    Text {
                        visible: list.count === 0
                        anchors.centerIn: parent
                        text: tv.emptyText
                        font.family: Theme.fontFamily; font.pixelSize: 18
                        color: Theme.onSurfaceVariant
                    }
                    ListView {
                        id: list
                        objectName: "tvLocationList"
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        spacing: 6
                        model: tv.locations
                        keyNavigationEnabled: true
                        highlightMoveDuration: 150
                        Keys.onRightPressed: power.forceActiveFocus()
                        KeyNavigation.up: addProxy
                        delegate: PressableCard {
                            id: row
                            objectName: "tvRow-" + model.name
                            // Inset, so that the focus card's growth stays inside the list's clip.
                            x: 24
                            width: ListView.view.width - 48
                            height: 64
                            radius: 20
                            focus: ListView.isCurrentItem
                            tvMode: true
                            onTapped: tv.select(model.name)
                            Rectangle {
                                anchors.fill: parent
                                radius: 20
                                color: model.selected && !row.tvFocused ? Theme.primaryContainer : "transparent"
                            }
                            Row {
                                anchors { left: parent.left; right: parent.right; leftMargin: 14; rightMargin: 14; verticalCenter: parent.verticalCenter }
                                spacing: 14
                                FlagBadge { anchors.verticalCenter: parent.verticalCenter; countryCode: model.country; label: model.displayName; size: 40 }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 40 - 14 - 14 - 120
                                    text: model.displayName
                                    elide: Text.ElideRight
                                    font.family: Theme.fontFamily; font.pixelSize: 18
                                    font.weight: model.selected ? Font.ExtraBold : Font.DemiBold
                                    color: row.tvFocused ? Theme.onInverseSurface : Theme.onSurface
                                }
                                Item {
                                    width: 120; height: 40
                                    LoadingIndicator { visible: model.measuring; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; size: 18; morphing: false }
                                    Text {
                                        objectName: "tvPing"
                                        visible: !model.measuring
                                        anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                                        text: tv.pingText(model.hasResult, model.ms)
                                        font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.DemiBold
                                        color: row.tvFocused ? Theme.onInverseSurface : Theme.textTone(page.roleColor(tv.pingTextRole(model.ms)))
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: card
                width: (parent.width - 40) * 9 / 20
                height: parent.height
                radius: 28
                color: Theme.surfaceContainer

                AppButton {
                    id: settingsButton
                    objectName: "tvSettings"
                    anchors { right: parent.right; top: parent.top; margins: 16 }
                    width: 52; height: 52
                    tone: VornButtonTone.Tonal
                    symbol: "\ue8b8"
                    ToolTip.visible: hovered
                    ToolTip.text: "Настройки"
                    pressAction: function() { if (page.openSettings) page.openSettings() }
                    KeyNavigation.down: power
                    KeyNavigation.left: list
                }

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 0

                    Item {
                        id: power
                        objectName: "tvPowerButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 216; height: 216
                        focus: true
                        activeFocusOnTab: true
                        readonly property bool busy: tv.pulseRuns
                        property real pulse: 0
                        // Grown by size, not by scale: a scaled ring renders
                        // with jagged edges.
                        property real grow: activeFocus ? 1.08 : 1
                        Behavior on grow { NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }
                        NumberAnimation on pulse {
                            id: pulseMotion
                            from: 0; to: 1; duration: 1400
                            loops: Animation.Infinite
                            running: power.busy && page.animated
                            paused: running && !page.MotionGate.live
                            onRunningChanged: if (!running) power.pulse = 0
                        }
                        Rectangle {
                            objectName: "pulseRing"
                            visible: power.busy
                            anchors.centerIn: parent
                            width: (168 + 48 * power.pulse) * power.grow; height: width; radius: width / 2
                            color: Theme.primary
                            opacity: (1 - power.pulse) * 0.28
                        }
                        Rectangle {
                            objectName: "pulseHalo"
                            visible: tv.status === "running"
                            anchors.centerIn: parent
                            width: 204 * power.grow; height: width; radius: width / 2
                            color: Theme.primary
                            opacity: 0.16
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 168 * power.grow; height: width; radius: width / 2
                            antialiasing: true
                            color: Theme[tv.fillRole]
                            border.width: 4
                            border.color: power.activeFocus ? Theme.onSurface : "transparent"
                            Behavior on color { ColorAnimation { duration: 300 } }
                            Text {
                                anchors.centerIn: parent
                                text: "\ue8ac"
                                font.family: Theme.iconFontFamily; font.pixelSize: Math.round(72 * power.grow)
                                color: Theme[tv.iconRole]
                            }
                        }
                        TapHandler { onTapped: { power.forceActiveFocus(); tv.power(tv.status) } }
                        Keys.onPressed: function(event) {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select) {
                                event.accepted = true;
                                tv.power(tv.status);
                            }
                        }
                        Keys.onLeftPressed: list.forceActiveFocus()
                        KeyNavigation.up: settingsButton
                        KeyNavigation.down: pingChip
                    }
                    Item { width: 1; height: 22 }
                    Text {
                        objectName: "tvStatusText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: tv.statusText
                        font.family: Theme.fontFamily; font.pixelSize: Theme.headlineMedium.pixelSize; font.weight: Font.ExtraBold
                        color: tv.failed ? Theme.error : Theme.onSurface
                    }
                    Item { width: 1; height: 4 }
                    Text {
                        objectName: "tvTimer"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: timer.text
                        font.family: Theme.fontFamily; font.pixelSize: 18
                        color: Theme.onSurfaceVariant
                        SessionTimerState { id: timer; controller: page.controller; connectedAt: tv.since }
                    }
                    Item { width: 1; height: 18 }
                    Row {
                        visible: tv.hasSelection
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        FlagBadge { anchors.verticalCenter: parent.verticalCenter; countryCode: tv.selectedCountry; label: tv.selectedDisplayName; size: 32 }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tv.selectedDisplayName
                            font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.Bold
                            color: Theme.onSurface
                            maximumLineCount: 2; elide: Text.ElideRight
                        }
                    }
                    Item { width: 1; height: 24 }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        AppButton {
                            id: pingChip
                            objectName: "tvPingChip"
                            width: Math.max(168, implicitWidth); height: 52
                            tone: VornButtonTone.Tonal
                            symbol: tv.pinging ? "" : "\ue9e4"
                            label: "Пинг"
                            pressAction: tv.pinging ? null : function() { tv.pingAll() }
                            LoadingIndicator { visible: tv.pinging; x: 18; anchors.verticalCenter: parent.verticalCenter; size: 18; morphing: false }
                            KeyNavigation.right: refreshChip
                            KeyNavigation.up: power
                            KeyNavigation.left: list
                        }
                        AppButton {
                            id: refreshChip
                            objectName: "tvRefreshChip"
                            width: Math.max(168, implicitWidth); height: 52
                            tone: VornButtonTone.Tonal
                            symbol: tv.loading ? "" : "\ue5d5"
                            label: "Обновить"
                            pressAction: tv.canRefresh ? function() { tv.refresh() } : null
                            LoadingIndicator { visible: tv.loading; x: 18; anchors.verticalCenter: parent.verticalCenter; size: 18; morphing: false }
                            KeyNavigation.left: pingChip
                            KeyNavigation.up: power
                        }
                    }
                }
            }
        }
    }
}
