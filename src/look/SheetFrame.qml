import QtQuick
import QtQuick.Templates as T
import Vorn.Look

// The frame SheetPresenter puts a sheet's content in: a modal bottom sheet
// (centred at the bottom of a desktop window, at most 560 wide; across a
// phone's width) or a centred dialog. Choosing in the content ends its
// request; a tap outside or Escape dismisses it.
T.Popup {
    id: frame
    objectName: "sheetFrame"

    required property var request
    property bool dialog: false
    property bool phone: false
    property Component content: null
    property var contentProperties: ({})
    property Item body: null

    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0

    modal: true
    dim: true
    focus: true
    // Content with `sheetDismissible` false keeps the sheet open (a download running).
    closePolicy: body && body.sheetDismissible === false ? T.Popup.NoAutoClose
                                                          : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: SheetPresenter.widthFor(dialog, areaWidth, phone)
    height: Math.min(implicitHeight, areaHeight - (dialog ? 48 : 24))
    x: (areaWidth - width) / 2
    y: dialog ? (areaHeight - height) / 2 : areaHeight - height
    implicitHeight: topPadding + bottomPadding + (body ? body.implicitHeight : 0)
    padding: dialog ? 24 : 0
    topPadding: dialog ? 24 : 22
    bottomPadding: dialog ? 24 : 16

    Component.onCompleted: {
        if (!content)
            return
        const props = Object.assign({}, contentProperties)
        body = content.createObject(holder, props)
        if (!body)
            console.warn("sheet content could not be made:", content.errorString())
    }

    Connections {
        target: frame.request
        function onFinished() { frame.close() }
    }
    onClosed: if (request && request.open) request.dismiss()

    contentItem: Item {
        id: holder
        Binding {
            when: frame.body !== null
            target: frame.body
            property: "width"
            value: holder.width
        }
        Binding {
            when: frame.body !== null
            target: frame.body
            property: "height"
            value: holder.height
        }
    }

    background: Rectangle {
        color: frame.dialog ? Theme.surfaceContainerHigh : Theme.surfaceContainerLow
        radius: 28
        // Tap handlers only take a passive grab, so a press on the sheet
        // went on to the tap handlers of the screen under it (a tap on a row
        // also tapped what lay beneath). This one takes the press for itself.
        TapHandler { gesturePolicy: TapHandler.WithinBounds; acceptedButtons: Qt.AllButtons }
        // A bottom sheet is square where it meets the window's edge.
        Rectangle {
            visible: !frame.dialog
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            visible: !frame.dialog
            width: 32
            height: 4
            radius: 2
            y: 9
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.onSurfaceVariant
            opacity: 0.4
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation {
            property: frame.dialog ? "scale" : "y"
            from: frame.dialog ? 0.9 : frame.areaHeight
            duration: 250
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }
}
