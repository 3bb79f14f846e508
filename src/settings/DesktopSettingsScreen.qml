import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Settings

// The desktop settings window: the sidebar (back, heading, search, sections
// or results, version) and the rounded content pane, a navigator of its own
// whose first page is the scroll of the five section cards.
Item {
    id: screen
    objectName: "desktopSettingsScreen"

    property var hub: null
    property var controller: null
    property var shell: null          // the desktop shell's objects, for the pages it opens
    property var navigator: null      // the window's page stack (goBack)
    property var initialEntry: null
    property var route
    readonly property alias state: st
    readonly property alias pane: paneStack
    readonly property color paneColor: Theme.surfaceContainerLowest

    // The window's back: a page inside the pane first, else the window.
    function handleBack() {
        if (paneStack.depth > 1) {
            const route = paneRoutes.pop();
            paneStack.pop();
            if (screen.history && route)
                screen.history.didPop(paneStack, "page", route);
            return true;
        }
        return false;
    }
    // The pages open in the pane, for the mouse's forward button.
    property var paneRoutes: []
    readonly property var history: screen.shell ? screen.shell.history : null
    function pushPaneRoute(route) {
        paneStack.push(route.url, route.properties);
        paneRoutes.push(route);
    }
    function revealEntry(entry) { st.revealEntry(entry) }
    // A pane page's own page (url, properties, onReturn) opens in the pane
    // too; onReturn runs when its opener is on top again.
    property var paneReturns: []
    function openUrl(url, properties, onReturn) {
        const depth = paneStack.depth;
        pushPaneRoute({ url: url, properties: properties || {} });
        if (screen.history)
            screen.history.didPush("page", true);
        if (typeof onReturn === "function")
            paneReturns.push({ depth: depth, call: onReturn });
    }
    function runPaneReturns() {
        const depth = paneStack.depth;
        // A page's own back arrow pops the pane directly.
        if (paneRoutes.length > depth - 1)
            paneRoutes = paneRoutes.slice(0, depth - 1);
        const due = paneReturns.filter(r => r.depth === depth);
        // An opener popped with its page is gone: its return is dropped.
        paneReturns = paneReturns.filter(r => r.depth < depth);
        due.forEach(r => r.call());
    }

    function openPage(name, properties) {
        const url = screenTable.urlOf(name);
        if (url.length === 0)
            return;
        pushPaneRoute({ url: url, properties: screenTable.propertiesOf(name, properties) });
        if (screen.history)
            screen.history.didPush("page", true);
    }
    function cardTops() {
        const tops = [];
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i);
            tops.push(card ? card.y + cards.y - scroll.contentY : null);
        }
        return tops;
    }
    function jumpTo(section) {
        const card = cardRepeater.itemAt(section);
        if (!card || scroll.height <= 0)
            return;
        const maxExtent = Math.max(0, scroll.contentHeight - scroll.height);
        jump.to = st.jumpTarget(scroll.contentY, card.y + cards.y - scroll.contentY, maxExtent);
        jump.restart();
    }

    SettingsScreens {
        id: screenTable
        controller: screen.controller
        shell: screen.shell
        hub: screen.hub
        navigator: paneStack
        openUrl: screen.openUrl
    }

    DesktopSettingsScreenState {
        id: st
        hub: screen.hub
        initialEntry: screen.initialEntry
        paneDepth: paneStack.depth
        onFocusSearchRequested: field.focusField()
        onClearSearchRequested: field.text = ""
        onDropSearchFocusRequested: field.dropFocus()
        onPopPaneRequested: {
            paneStack.pop(null);
            screen.paneRoutes = [];
        }
        onJumpRequested: function(section) { screen.jumpTo(section) }
        onOpenPageRequested: function(page, properties) { screen.openPage(page, properties) }
    }
    Connections {
        target: screen.history
        function onReplay(navigator, kind, route) {
            if (navigator === paneStack)
                screen.pushPaneRoute(route);
        }
    }
    Component.onCompleted: st.mount()
    Component.onDestruction: st.unmount()

    Rectangle { anchors.fill: parent; color: Theme.surface }

    // Sidebar
    Item {
        id: sidebar
        objectName: "settingsSidebar"
        x: 16
        // The back button lines up with the back of a page in the pane
        // (the pane's 12 and the page's 12).
        y: 24
        width: 264
        height: parent.height - 40

        AppButton {
            id: back
            objectName: "settingsWindowBack"
            width: 40
            height: 40
            tone: VornButtonTone.Tonal
            symbol: "\ue5c4"
            pressAction: function() { if (screen.navigator) screen.navigator.forceBack() }
            ToolTip.visible: hovered
            ToolTip.text: "Назад"
        }
        Row {
            id: heading
            x: 8
            anchors.top: back.bottom
            anchors.topMargin: 18
            spacing: 4
            Text {
                id: headingText
                text: "Настройки"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.ExtraBold
                font.letterSpacing: -0.8
            }
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: Theme.primary
                y: headingText.height - 8 - 8
            }
        }
        SettingsSearchField {
            id: field
            objectName: "settingsSearchField"
            anchors.top: heading.bottom
            anchors.topMargin: 16
            width: parent.width
            onEdited: function(text) { st.search(text) }
            onKey: function(event) { return st.onSearchKey(event.key, event.isAutoRepeat) }
            onSubmitted: st.openResult(st.selectedResult)
        }
        Item {
            id: switching
            anchors.top: field.bottom
            anchors.topMargin: 14
            anchors.bottom: footer.top
            anchors.bottomMargin: 8
            width: parent.width
            clip: true

            Repeater {
                model: ["sections", "results", "empty"]
                Item {
                    required property string modelData
                    readonly property bool current: st.sidebarForm === modelData
                    width: switching.width
                    height: switching.height
                    opacity: current ? 1 : 0
                    visible: opacity > 0
                    y: current ? 0 : height * 0.03
                    Behavior on opacity { NumberAnimation { duration: 220; easing.type: current ? Easing.OutCubic : Easing.InCubic } }
                    Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

                    Loader {
                        anchors.fill: parent
                        sourceComponent: modelData === "sections" ? sectionList
                                         : modelData === "results" ? resultList : emptyText
                    }
                }
            }
        }
        Text {
            id: footer
            objectName: "settingsVersion"
            x: 8
            anchors.bottom: parent.bottom
            text: st.version.length > 0 ? "vorn · версия " + st.version : "vorn"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }

    Component {
        id: sectionList
        Column {
            Repeater {
                model: st.sections
                SettingsSectionNavItem {
                    required property var modelData
                    objectName: "navItem_" + modelData.section
                    width: parent.width
                    icon: modelData.icon
                    title: modelData.title
                    selected: st.currentSection === modelData.section
                    onTapped: st.scrollToSection(modelData.section)
                }
            }
        }
    }
    Component {
        id: resultList
        ListView {
            objectName: "settingsResults"
            clip: true
            model: st.results
            currentIndex: st.selectedResult
            delegate: SettingsSearchResultRow {
                required property var modelData
                required property int index
                width: ListView.view.width
                entry: modelData
                highlighted: index === st.selectedResult
                onTapped: st.openResult(index)
            }
        }
    }
    Component {
        id: emptyText
        Text {
            objectName: "settingsNothingFound"
            leftPadding: 8
            text: "Ничего не нашлось"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    // Content pane
    Rectangle {
        id: paneBox
        objectName: "settingsPane"
        x: sidebar.x + sidebar.width + 16
        y: 12
        width: parent.width - x - 12
        height: parent.height - 24
        radius: 48
        color: screen.paneColor
        clip: true
        readonly property color paneSurfaceColor: screen.paneColor

        StackView {
            id: paneStack
            objectName: "settingsPaneStack"
            anchors.fill: parent
            initialItem: cardsPage
            onDepthChanged: screen.runPaneReturns()
        }
        RoundedCornerMask {
            anchors.fill: parent
            radius: paneBox.radius
            color: Theme.surface
        }
    }

    Component {
        id: cardsPage
        Rectangle {
            color: screen.paneColor
            Flickable {
                id: scroll
                objectName: "settingsCards"
                anchors.fill: parent
                contentHeight: cards.height + 24 + 24
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}
                onContentYChanged: st.trackVisibleSection(contentY, Math.max(0, contentHeight - height), screen.cardTops())
                Component.onCompleted: screen.scrollRef = scroll

                Column {
                    id: cards
                    x: 24
                    y: 24
                    width: scroll.width - 48
                    Repeater {
                        id: repeater
                        model: st.sections
                        Component.onCompleted: screen.repeaterRef = repeater
                        DesktopSettingsSection {
                            required property var modelData
                            objectName: "sectionCard_" + modelData.section
                            width: cards.width
                            section: modelData.section
                            title: modelData.title
                            icon: modelData.icon
                            highlighted: st.highlightedSection === modelData.section
                            screens: screenTable
                            blocks: { st.revision; return st.sectionBody(modelData.section) }
                            onActivated: function(key) { st.activateRow(key) }
                            onToggled: function(key, value) { st.setRowSwitch(key, value) }
                        }
                    }
                }
            }
        }
    }
    property Item scrollRef: null
    property Item repeaterRef: null
    readonly property Item scroll: scrollRef
    readonly property Item cards: scrollRef ? scrollRef.contentItem.children[0] : null
    readonly property var cardRepeater: repeaterRef ? repeaterRef : { count: 0, itemAt: function() { return null } }
    NumberAnimation {
        id: jump
        target: screen.scrollRef
        property: "contentY"
        duration: 520
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
    }
}
