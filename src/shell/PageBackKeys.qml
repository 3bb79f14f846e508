import QtQuick
import QtQuick.Controls
import Vorn.Look

// The ways back from a page pushed over a stack's first page: the back key,
// Alt+Left, Esc, Backspace (a text field keeps its own) and a swipe from the
// left edge. An open sheet keeps its keys.
Item {
    id: keys

    property StackView stack: null
    readonly property bool active: stack !== null && stack.depth > 1 && SheetPresenter.openCount === 0

    function goBack() {
        if (!active || stack.busy)
            return
        const top = stack.currentItem
        // A page that finishes with a result (a scanner) closes itself.
        if (top && typeof top.goBack === "function")
            top.goBack()
        else
            stack.pop()
    }

    Shortcut {
        sequences: [StandardKey.Back, "Esc", "Backspace", "Back"]
        enabled: keys.active
        context: Qt.WindowShortcut
        onActivated: keys.goBack()
        // The platform's back sequence may hold Backspace as well.
        onActivatedAmbiguously: keys.goBack()
    }

    // The edge swipe: a drag that starts within 16 px of the left edge and
    // goes 80 px to the right. A tap there still reaches what lies below.
    Item {
        objectName: "edgeSwipe"
        width: 16
        height: keys.height
        enabled: keys.active
        DragHandler {
            target: null
            yAxis.enabled: false
            onActiveChanged: if (!active && translation.x >= 80) keys.goBack()
        }
    }
}
