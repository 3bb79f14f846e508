import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Settings

// A settings-style page: a large title band that collapses to 64 px as the
// list scrolls under it, the body parts in one vertical scroll, and a 32 px
// end. `popped` fires once the page has really been popped off its stack.
Item {
    id: page

    property string title
    default property alias content: body.data
    // Title-band actions, at the end, followed by an 8 px gap.
    property list<Item> actions
    // The page background; a page inside the settings window takes the pane's.
    property color surfaceColor: Theme.surface
    readonly property alias flickable: flick
    readonly property real expandedHeight: 152
    readonly property real collapsedHeight: 64
    readonly property real collapse: Math.max(0, Math.min(1, flick.contentY / (expandedHeight - collapsedHeight)))
    // The item that sits on the stack: this page or the frame around it.
    property Item stackItem: null
    readonly property bool showsBack: stackItem === page && page.StackView.index > 0

    signal popped()

    // The pane that holds the page's stack lies above the stack item, so the
    // walk goes on past it to the window for the pane's colour.
    function findStackItem() {
        let found = null;
        for (let it = page; it; it = it.parent) {
            if (!found && it.StackView.view)
                found = it;
            if (it !== page && it.paneSurfaceColor !== undefined) {
                page.surfaceColor = it.paneSurfaceColor;
                break;
            }
        }
        return found;
    }
    Component.onCompleted: {
        stackItem = findStackItem();
        if (!stackItem)
            Qt.callLater(function() { page.stackItem = page.findStackItem(); });
    }
    onActionsChanged: {
        for (let i = 0; i < actions.length; ++i)
            actions[i].parent = actionRow;
    }

    Connections {
        target: page.stackItem ? page.stackItem.StackView : null
        function onRemoved() { page.popped() }
    }

    Rectangle {
        anchors.fill: parent
        color: page.surfaceColor
    }

    Flickable {
        id: flick
        objectName: "settingsPageScroll"
        anchors.fill: parent
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width

            Item { width: 1; height: page.expandedHeight }
            Column {
                id: body
                x: 16
                width: column.width - 32
            }
            // The bottom safe-area padding (none here) and 32.
            Item { width: 1; height: 32 }
        }
    }

    Rectangle {
        id: band
        objectName: "settingsTitleBand"
        width: parent.width
        height: Math.max(page.collapsedHeight, page.expandedHeight - flick.contentY)
        color: page.surfaceColor

        AppButton {
            id: back
            objectName: "settingsBack"
            visible: page.showsBack
            x: 8
            y: 12
            width: 40
            height: 40
            tone: VornButtonTone.Tonal
            symbol: "\ue5c4"
            pressAction: function() { page.StackView.view.pop() }
        }

        Text {
            id: titleText
            objectName: "settingsPageTitle"
            readonly property real leftStart: 16
            readonly property real leftEnd: page.showsBack ? 64 : 16
            x: leftStart + (leftEnd - leftStart) * page.collapse
            // Expanded, the large title has a line of its own under the
            // actions; collapsed, it shares the top row with them.
            readonly property real expandedWidth: band.width - x - 16
            readonly property real collapsedWidth: actionRow.x - x - 8
            width: expandedWidth + (collapsedWidth - expandedWidth) * page.collapse
            y: (1 - page.collapse) * (band.height - height - 24) + page.collapse * (page.collapsedHeight - height) / 2
            text: page.title
            color: Theme.onSurface
            // A long title takes a second line while expanded.
            wrapMode: Text.WordWrap
            maximumLineCount: page.collapse < 0.5 ? 2 : 1
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 28 - 6 * page.collapse
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.5
        }

        Row {
            id: actionRow
            objectName: "settingsActions"
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: (page.collapsedHeight - height) / 2
            spacing: 0
        }
    }
}
