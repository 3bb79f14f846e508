import QtQuick
import Vorn.Look
import Vorn.Home
import Vorn.Measure

// The phone's first tab: the orb, the status word and its line, notices,
// traffic, the selected location and a faster one, over the backdrop; a pull
// down refreshes the subscription.
Item {
    id: page
    objectName: "phoneHomePage"

    property var controller: null
    property bool animated: true
    // The platform's flag that asks to disable animations, followed as it changes.
    property bool reducedMotion: MotionPreferences.animationsDisabled
    readonly property alias model: home

    PhoneHomeState {
        id: home
        controller: page.controller
        errorColor: Theme.error
        dark: Theme.dark
    }
    readonly property color wavePrimary: home.wavePrimary.valid ? home.wavePrimary : Theme.primary

    HomeBackdrop {
        anchors.fill: parent
        busy: home.busyLevel
        protectedLevel: home.protectedLevel
        primary: page.wavePrimary
        scrolling: flick.moving
        reducedMotion: page.reducedMotion
        animated: page.animated
    }

    PullToRefreshState { id: pull; controller: page.controller }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: height + 1 // always scrollable, so the pull works when everything fits
        boundsBehavior: Flickable.DragOverBounds
        onContentYChanged: if (dragging) pull.dragged(-contentY)
        onDraggingChanged: if (!dragging) pull.released()
        onMovementEnded: pull.settled()

        Column {
            id: content
            x: 16
            width: flick.width - 32
            height: flick.height
            topPadding: 8

            Item {
                width: parent.width
                height: 48
                HomeWordmark { anchors.verticalCenter: parent.verticalCenter }
                AppButton {
                    objectName: "speedTestButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44; height: 44
                    tone: VornButtonTone.Tonal
                    symbol: "\ue9e4"
                    pressAction: function() { MeasureScreens.showSpeedTestChooser(page, page.controller) }
                }
            }
            Item { width: 1; height: Math.max(0, (content.height - fixed.height - bottom.height - 56) * 3 / 7) }
            Column {
                id: fixed
                width: parent.width
                StatusOrb {
                    anchors.horizontalCenter: parent.horizontalCenter
                    status: home.status
                    primary: page.wavePrimary
                    reducedMotion: page.reducedMotion
                    onToggled: home.togglePower()
                }
                Item { width: 1; height: 40 }
                PhoneStatusSwitcher {
                    width: parent.width
                    height: 40
                    key: home.status
                    value: ({ word: home.word, broken: home.broken })
                    delegate: Text {
                        property var value
                        objectName: "statusWord"
                        horizontalAlignment: Text.AlignHCenter
                        text: value.word
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.headlineMedium.pixelSize
                        font.weight: Font.ExtraBold
                        font.letterSpacing: -0.8
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: value.broken ? Theme.error : Theme.onSurface
                    }
                }
                PhoneStatusSwitcher {
                    width: parent.width
                    height: 28
                    key: home.line + ":" + home.hint
                    value: ({ line: home.line, hint: home.hint })
                    delegate: Item {
                        property var value
                        implicitHeight: 28
                        Text {
                            objectName: "homeLine"
                            anchors.centerIn: parent
                            visible: parent.value.line !== "none"
                            text: parent.value.line === "timer" ? timer.text : parent.value.hint
                            font.family: Theme.fontFamily
                            font.pixelSize: parent.value.line === "timer" ? 16 : 14
                            font.weight: parent.value.line === "timer" ? Font.DemiBold : Font.Normal
                            font.letterSpacing: parent.value.line === "timer" ? 0.4 : 0
                            color: parent.value.line === "timer" ? Theme.primary : Theme.onSurfaceVariant
                        }
                    }
                }
                SessionTimerState { id: timer; controller: page.controller; connectedAt: home.since }
                Item {
                    id: noticeArea
                    width: parent.width
                    height: home.noticeKind === "" ? 0 : notice.implicitHeight + 12
                    clip: true
                    Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
                    Rectangle {
                        id: notice
                        objectName: "homeNotice"
                        y: 8
                        width: parent.width
                        implicitHeight: noticeRow.implicitHeight + 20
                        radius: 16
                        opacity: home.noticeKind === "" ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        color: Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.14)
                        Row {
                            id: noticeRow
                            x: 12
                            width: parent.width - 24
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text {
                                text: home.noticeIcon
                                font.family: Theme.iconFontFamily
                                font.pixelSize: 20
                                color: Theme.error
                            }
                            Text {
                                width: parent.width - 30
                                text: home.noticeText
                                wrapMode: Text.Wrap
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Theme.error
                            }
                        }
                    }
                }
                Item { width: 1; height: 12 }
                TrafficStrip {
                    visible: home.showTraffic
                    width: parent.width
                    height: 58
                    controller: page.controller
                    running: home.running
                }
            }
            Item { width: 1; height: Math.max(0, (content.height - fixed.height - bottom.height - 56) * 4 / 7) }
            Column {
                id: bottom
                width: parent.width
                PhoneStatusSwitcher {
                    visible: home.hasSelection
                    width: parent.width
                    height: visible ? 80 : 0
                    key: home.selectedName
                    value: ({ country: home.selectedCountry, name: home.selectedDisplayName, protocol: home.selectedProtocol,
                              tone: home.selectedProtocolColor, ping: home.selectedPing, measuring: home.selectedMeasuring })
                    delegate: LocationCard {
                        property var value
                        countryCode: value.country
                        displayName: value.name
                        protocol: value.protocol
                        protocolTone: value.tone
                        ping: value.ping
                        measuring: value.measuring
                        picker: pickerRules
                        onTapped: home.openPicker(page)
                    }
                }
                Item {
                    id: reveal
                    width: parent.width
                    property real shown: home.hasSuggestion ? 1 : 0
                    Behavior on shown { NumberAnimation { duration: 500; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
                    height: (faster.implicitHeight + 8) * Math.max(0, Math.min(1, shown))
                    clip: true
                    FasterLocationCard {
                        id: faster
                        y: 8 + (1 - reveal.shown) * 18
                        width: parent.width
                        opacity: reveal.shown
                        text: home.suggestionText
                        broken: home.broken
                        onTapped: home.selectSuggestion()
                    }
                }
                Item { width: 1; height: 12 }
            }
        }
    }

    // The badge's level rules come from the picker's state.
    LocationPickerState { id: pickerRules }

    Rectangle {
        id: spinner
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        width: 48; height: 48; radius: 24
        color: Theme.primaryContainer
        scale: pull.spinnerScale
        visible: scale > 0.01
        Behavior on scale { NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
        LoadingIndicator { anchors.centerIn: parent; size: 32; color: Theme.onPrimaryContainer }
    }

    Rectangle {
        objectName: "errorBanner"
        visible: home.lastError !== ""
        x: 16; y: 64
        width: parent.width - 32
        height: bannerRow.implicitHeight + 24
        radius: 20
        color: Theme.errorContainer
        Row {
            id: bannerRow
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text { text: "\uf8b6"; font.family: Theme.iconFontFamily; font.pixelSize: 20; color: Theme.onErrorContainer }
            Text {
                width: parent.width - 30
                text: home.lastError
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.onErrorContainer
            }
        }
    }
}
