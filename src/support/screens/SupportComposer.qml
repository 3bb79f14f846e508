import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Support

// The compose bar: attach, the text field (one to five lines) and the send
// button. Enter sends; Shift, Alt or Ctrl with Enter, or Enter over a
// selection, keep their usual meaning; Ctrl+V goes to the paste action.
Item {
    id: composer

    property string text
    property bool sending: false
    property bool active: true
    property bool canSend: false
    property string hint
    property var sendAction: function() {}
    property var attachAction: function() {}
    property var pasteAction: function() {}
    readonly property alias field: field
    signal edited(string text)

    implicitHeight: Math.max(56, box.height + 16)

    onTextChanged: if (field.text !== text) field.text = text

    SupportIconButton {
        id: attach
        objectName: "attachButton"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        symbol: "\ue43e"
        tip: "Прикрепить фото"
        active: composer.active && !composer.sending
        onClicked: composer.attachAction()
    }

    Rectangle {
        id: box
        anchors.left: attach.right
        anchors.leftMargin: 4
        anchors.right: send.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        height: Math.min(Math.max(48, field.implicitHeight), field.lineHeight * 5 + 24)
        radius: 24
        color: Theme.surfaceContainerHighest
        clip: true

        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: field.implicitHeight
            contentWidth: width
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            function ensureVisible(r) {
                if (contentY >= r.y) contentY = r.y
                else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
            }

            T.TextArea {
                id: field
                objectName: "composeField"
                readonly property real lineHeight: font.pixelSize * 1.3
                width: flick.width
                leftPadding: 18
                rightPadding: 18
                topPadding: 14
                bottomPadding: 14
                enabled: composer.active
                wrapMode: TextEdit.Wrap
                color: Theme.onSurface
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                onTextChanged: composer.edited(text)

                Text {
                    objectName: "composeHint"
                    x: field.leftPadding
                    y: field.topPadding
                    visible: field.length === 0 && !field.preeditText
                    text: composer.hint
                    color: Theme.onSurfaceVariant
                    font: field.font
                }
                onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)

                Keys.onPressed: function(event) {
                    const action = SupportViews.keyAction(event.key, event.modifiers, field.selectedText.length > 0,
                                                          composer.canSend, composer.active)
                    if (action === SupportViews.Pass)
                        return
                    event.accepted = true
                    if (action === SupportViews.Send)
                        composer.sendAction()
                    else if (action === SupportViews.Paste)
                        composer.pasteAction()
                }
            }
        }
    }

    Rectangle {
        id: send
        objectName: "sendButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: 48; height: 48
        radius: composer.sending ? 16 : 24
        color: composer.canSend || composer.sending ? Theme.primary : Theme.surfaceContainerHighest
        Behavior on radius { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }

        Text {
            anchors.centerIn: parent
            visible: !composer.sending
            text: "\ue5d8"
            font.family: Theme.iconFontFamily
            font.pixelSize: 24
            color: composer.canSend ? Theme.onPrimary : Theme.onSurfaceVariant
        }
        LoadingIndicator {
            anchors.centerIn: parent
            visible: composer.sending
            size: 24
            color: Theme.onPrimary
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (composer.canSend) composer.sendAction()
        }
    }
}
