import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Subscription

// showAddSubscriptionFlow for the screen this sits in: the sheets open over
// it, the scanner covers the whole window.
Item {
    id: root

    property var controller

    function start() { host.start() }

    SubscriptionFlowHost {
        id: host
        controller: root.controller
        context: root
        onScannerRequested: scanner.open()
    }

    T.Popup {
        id: scanner
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        padding: 0
        closePolicy: T.Popup.NoAutoClose
        property bool answered: false
        property bool showing: false
        onAboutToShow: { answered = false; showing = true }
        onClosed: { showing = false; if (!answered) host.answer(null) }
        contentItem: Loader {
            active: scanner.showing
            sourceComponent: QrScannerScreen {
                onFinished: function(text) {
                    scanner.answered = true
                    host.answer(text)
                    scanner.close()
                }
            }
        }
    }
}
