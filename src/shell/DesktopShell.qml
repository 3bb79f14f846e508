import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Settings
import Vorn.Subscription

// The desktop window's view: the title band, then the page stack whose
// first page is the home page. It shows state and forwards input; the
// decisions are DesktopShellState's and the navigation helpers'.
Item {
    id: desktop
    objectName: "desktopShell"

    required property var controller
    required property var shell
    readonly property alias navigator: stack
    readonly property alias settingsHub: hub

    // Pushes a page inside the desktop page frame; kind "expanding" grows it
    // from the source rectangle.
    function pushPage(component, properties, title, kind, sourceRect) {
        const route = { component: component, properties: properties || {}, title: title || "",
                        kind: kind || "page", sourceRect: sourceRect || null }
        pushRoute(route)
    }
    function openPage(component, properties, title) { pushPage(component, properties, title, "page", null) }

    // The screens the start does not show are loaded by their address when
    // first opened, so that the start loads none of their files.
    readonly property string settingsUrl: "qrc:/qt/qml/Vorn/Settings/DesktopSettingsScreen.qml"
    readonly property string paletteUrl: "qrc:/qt/qml/Vorn/Settings/CommandPalette.qml"
    readonly property string subscriptionUrl: "qrc:/qt/qml/Vorn/Subscription/SubscriptionPage.qml"
    property var loadedScreens: ({})
    function screenComponent(url) {
        if (!loadedScreens[url])
            loadedScreens[url] = Qt.createComponent(url)
        return loadedScreens[url]
    }

    function pushRoute(route) {
        const hadPrevious = stack.depth > 0
        stack.expanding = route.kind === "expanding"
        let pushed = null
        if (route.bare) {
            const properties = Object.assign({ route: route, navigator: desktop }, route.properties)
            pushed = stack.push(route.component, properties)
        } else {
            pushed = stack.push(frameComponent, { title: route.title, page: route.component,
                                                  pageProperties: route.properties, route: route, navigator: desktop })
        }
        if (stack.expanding)
            expandingRoute.grow(pushed, route.sourceRect)
        shell.history.didPush(route.kind, hadPrevious)
    }

    function goBack() { popTop(false) }
    // Past a page's own back handling: the settings window's back button.
    function forceBack() { popTop(true) }
    function popTop(force) {
        if (stack.depth <= 1)
            return
        const top = stack.currentItem
        if (!force && typeof top.handleBack === "function" && top.handleBack())
            return
        const route = top.route
        if (route.kind === "expanding")
            expandingRoute.playBack(top, route.sourceRect)
        stack.pop()
        shell.history.didPop(stack, route.kind, route)
    }

    // One settings window: an open one reveals the entry instead.
    function openSettingsPage(sourceRect, entry) {
        if (hub.revealInLiveSettings(entry || null))
            return
        pushRoute({ component: screenComponent(settingsUrl), bare: true, title: "Настройки",
                    properties: { initialEntry: entry || null, hub: desktop.settingsHub,
                                  controller: desktop.controller, shell: desktop.shell },
                    kind: expandingRoute.isRect(sourceRect) ? "expanding" : "page",
                    sourceRect: expandingRoute.isRect(sourceRect) ? sourceRect : null })
    }

    function openCommandPalette() {
        if (paletteLoader.active)
            return
        hub.paletteOpen = true
        if (paletteLoader.source.toString() === "")
            paletteLoader.setSource(paletteUrl, { hub: desktop.settingsHub, backdrop: stack })
        paletteLoader.active = true
    }
    function closeCommandPalette() {
        if (paletteLoader.item)
            paletteLoader.item.dismiss()
    }

    function openHotkeysScreen() {
        pushPage(hotkeysComponent, { shell: shell }, "Горячие клавиши", "page", null)
    }

    function openSubscriptionPage() {
        stack.expanding = false
        stack.push(fullScreenComponent, { navigator: desktop })
        shell.history.didPush("page", true)
    }

    Binding { target: shell.state; property: "pageAbove"; value: stack.depth > 1 || paletteLoader.active }

    DesktopSettingsHub {
        id: hub
        shellState: shell.state
        onOpenPaletteRequested: desktop.openCommandPalette()
        onClosePaletteRequested: desktop.closeCommandPalette()
        onOpenSettingsRequested: function(rect, entry) { desktop.openSettingsPage(rect, entry) }
        onOpenSubscriptionRequested: desktop.openSubscriptionPage()
    }

    Connections {
        target: shell.history
        function onReplay(navigator, kind, route) { if (navigator === stack) desktop.pushRoute(route) }
    }
    Connections {
        target: shell.pointer
        function onBackRequested() { desktop.goBack() }
    }

    // The band keeps its 28 px on screen whatever the interface scale.
    DesktopTitleBarFrame {
        id: band
        width: parent.width
        height: 28 / Theme.scale
    }

    StackView {
        id: stack
        objectName: "pageStack"
        property bool expanding: false
        anchors.top: band.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        initialItem: DesktopHomePage {
            controller: desktop.controller
            openSettings: function(rect, entry) { desktop.openSettingsPage(rect || null, entry || null) }
            openSubscription: function() { desktop.openSubscriptionPage() }
        }

        // A plain page fades in; an expanding one grows out of its source
        // rectangle through the expanding route's overlay.
        pushEnter: Transition {
            enabled: !stack.expanding
            NumberAnimation { property: "opacity"; from: stack.expanding ? 1 : 0; to: 1; duration: 220
                              easing.type: Easing.BezierSpline; easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1, 1] }
        }
        pushExit: Transition { NumberAnimation { property: "opacity"; to: 1; duration: 220 } }
        popEnter: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 220 } }
        popExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 220
                              easing.type: Easing.BezierSpline; easing.bezierCurve: [0.55, 0.055, 0.675, 0.19, 1, 1] }
        }
    }

    // The mouse's back and forward buttons.
    MouseArea {
        anchors.fill: stack
        acceptedButtons: Qt.BackButton | Qt.ForwardButton
        onPressed: function(mouse) {
            shell.pointer.onPointerDown(true, mouse.button === Qt.BackButton ? 0x08 : 0x10)
        }
    }

    // Two-finger horizontal swipes of a trackpad: the pan accumulates over
    // one gesture, which steps back or forward at most once.
    WheelHandler {
        target: null
        acceptedDevices: PointerDevice.TouchPad
        property point pan: Qt.point(0, 0)
        onWheel: function(event) {
            if (event.phase === Qt.ScrollBegin) {
                pan = Qt.point(0, 0)
                shell.pointer.onPanZoomStart()
            }
            pan = Qt.point(pan.x + event.pixelDelta.x, pan.y + event.pixelDelta.y)
            shell.pointer.onPanZoomUpdate(pan.x, pan.y)
        }
    }

    // The page growing out of a rounded rectangle, over the stack.
    ExpandingPageRoute {
        id: expandingRoute
        objectName: "expandingRoute"
        anchors.fill: stack
    }

    Loader {
        id: paletteLoader
        objectName: "paletteLoader"
        anchors.fill: parent
        active: false
    }
    Connections {
        target: paletteLoader.item
        function onFinished(index, panel) {
            hub.paletteOpen = false
            // The palette has gone; what was chosen runs with its rectangle.
            if (index >= 0)
                paletteLoader.item.state.runChosen(index, panel)
            Qt.callLater(function() { paletteLoader.active = false })
        }
    }

    Component {
        id: frameComponent
        DesktopPageFrame { property var route }
    }
    Component {
        id: hotkeysComponent
        HotkeysScreen { shell: desktop.shell }
    }
    Component {
        id: fullScreenComponent
        FullScreenPage {
            property var route: ({ kind: "page", component: fullScreenComponent, properties: {}, title: "" })
            pageUrl: desktop.subscriptionUrl
            pageProperties: ({ controller: desktop.controller })
        }
    }
}
