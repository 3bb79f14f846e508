import QtQuick
import Vorn.Look

// A filled text field with its label above: one line (optionally hidden as a
// password or digits only) or several (multiline, scrolling past visibleLines).
Item {
    id: root

    property string label
    property string placeholder
    property string symbol // optional leading glyph
    property bool multiline: false
    // Return submits a multiline field too (a remote has no other key for
    // it); Shift+Return still starts a new line.
    property bool returnSubmits: false
    signal submitted()
    function returnKey(event) {
        if (root.returnSubmits && !(event.modifiers & Qt.ShiftModifier))
            root.submitted()
        else
            event.accepted = false
    }
    property int visibleLines: 3
    property bool password: false
    property bool digitsOnly: false
    property bool pill: false
    property string text
    readonly property bool fieldFocused: single.activeFocus || multi.activeFocus
    readonly property Item input: multiline ? multi : single

    function forceFieldFocus() { input.forceActiveFocus() }

    onTextChanged: if (input.text !== text) input.text = text

    implicitWidth: 240
    implicitHeight: (label.length > 0 ? caption.implicitHeight + 6 : 0) + box.height

    Text {
        id: caption
        visible: root.label.length > 0
        text: root.label
        color: root.fieldFocused ? Theme.primary : Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        width: parent.width
    }

    FontMetrics { id: metrics; font.family: Theme.fontFamily; font.pixelSize: 15 }

    Rectangle {
        id: box
        y: caption.visible ? caption.implicitHeight + 6 : 0
        width: parent.width
        height: root.multiline ? metrics.height * root.visibleLines + 28 : (root.pill ? 48 : 52)
        radius: root.pill ? height / 2 : 14
        color: Theme.surfaceContainerHigh
        border.width: root.fieldFocused ? 2 : 0
        border.color: Theme.primary

        Text {
            id: glyph
            visible: root.symbol.length > 0
            text: root.symbol
            font.family: Theme.iconFontFamily
            font.pixelSize: 20
            color: Theme.onSurfaceVariant
            x: 16
            y: root.multiline ? 14 : (parent.height - height) / 2
        }

        Item {
            id: area
            x: glyph.visible ? glyph.x + glyph.width + 10 : 16
            y: root.multiline ? 14 : 0
            width: parent.width - x - 16
            height: root.multiline ? parent.height - 28 : parent.height

            TextInput {
                id: single
                visible: !root.multiline
                anchors.fill: parent
                verticalAlignment: TextInput.AlignVCenter
                echoMode: root.password ? TextInput.Password : TextInput.Normal
                validator: root.digitsOnly ? digits : null
                inputMethodHints: root.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
                color: Theme.onSurface
                selectionColor: Theme.primaryContainer
                selectedTextColor: Theme.onPrimaryContainer
                font: metrics.font
                selectByMouse: true
                clip: true
                onTextChanged: if (!root.multiline) root.text = text
                onAccepted: root.submitted()
            }

            Flickable {
                id: scroller
                visible: root.multiline
                anchors.fill: parent
                contentWidth: width
                contentHeight: multi.implicitHeight
                interactive: contentHeight > height
                clip: true
                TextEdit {
                    id: multi
                    width: scroller.width
                    wrapMode: TextEdit.WrapAnywhere
                    textFormat: TextEdit.PlainText
                    color: Theme.onSurface
                    selectionColor: Theme.primaryContainer
                    selectedTextColor: Theme.onPrimaryContainer
                    font: metrics.font
                    selectByMouse: true
                    onTextChanged: if (root.multiline) root.text = text
                    Keys.onReturnPressed: function(event) { root.returnKey(event) }
                    Keys.onEnterPressed: function(event) { root.returnKey(event) }
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < scroller.contentY)
                            scroller.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > scroller.contentY + scroller.height)
                            scroller.contentY = cursorRectangle.y + cursorRectangle.height - scroller.height
                    }
                }
            }

            Text {
                // A hint may be cut where the field is narrow, as the search
                // field beside the labelled ping button at 400 px.
                property bool mayElide: true
                visible: root.text.length === 0
                text: root.placeholder
                // At full strength: the hint is read before anything is typed.
                color: Theme.onSurfaceVariant
                font: metrics.font
                width: parent.width
                height: root.multiline ? implicitHeight : parent.height
                verticalAlignment: root.multiline ? Text.AlignTop : Text.AlignVCenter
                elide: Text.ElideRight
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: function(mouse) { root.forceFieldFocus(); mouse.accepted = false }
        }
    }

    RegularExpressionValidator { id: digits; regularExpression: /[0-9]*/ }
}
