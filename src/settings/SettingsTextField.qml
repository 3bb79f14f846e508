import QtQuick
import QtQuick.Templates as T
import Vorn.Look

// The one-line field of the settings dialogs, with an error line under it.
Column {
    id: root

    property alias text: field.text
    property alias field: field
    property string hint
    property string error
    property int inputHints: Qt.ImhNone

    spacing: 6

    T.TextField {
        id: field
        objectName: "dialogField"
        width: root.width
        // A template field has no size of its own: the text and its padding.
        implicitHeight: contentHeight + topPadding + bottomPadding
        leftPadding: 16
        rightPadding: 16
        topPadding: 14
        bottomPadding: 14
        focus: true
        inputMethodHints: root.inputHints
        color: Theme.onSurface
        selectionColor: Theme.primary
        selectedTextColor: Theme.onPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 16
        onTextEdited: root.error = ""
        background: Rectangle {
            radius: 12
            color: Theme.surfaceContainerHighest
            border.width: field.activeFocus || root.error.length > 0 ? 2 : 0
            border.color: root.error.length > 0 ? Theme.error : Theme.primary
        }
        Text {
            x: field.leftPadding
            y: field.topPadding
            visible: field.length === 0
            text: root.hint
            color: Theme.onSurfaceVariant
            font: field.font
        }
    }
    Text {
        objectName: "dialogError"
        width: root.width
        visible: root.error.length > 0
        text: root.error
        color: Theme.error
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
