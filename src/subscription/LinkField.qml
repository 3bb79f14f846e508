import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Subscription

// A field for a subscription link: the link icon, the hint of the
// service's link, no correction or suggestions.
T.TextField {
    id: field

    property bool outlined: false
    property string errorText

    implicitHeight: Math.max(56, contentHeight + topPadding + bottomPadding)
    leftPadding: outlined ? 16 : 48
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    color: Theme.onSurface
    placeholderText: SubscriptionText.linkHint()
    placeholderTextColor: Theme.onSurfaceVariant
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    font.family: Theme.fontFamily
    font.pixelSize: 16
    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    verticalAlignment: TextInput.AlignVCenter

    Text {
        visible: field.length === 0 && field.preeditText.length === 0
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: field.placeholderText
        color: field.placeholderTextColor
        font: field.font
    }
    Text {
        visible: !field.outlined
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue250"
        font.family: Theme.iconFontFamily
        font.pixelSize: 22
        color: Theme.onSurfaceVariant
    }

    background: Rectangle {
        radius: 16
        color: field.outlined ? "transparent" : Theme.surfaceContainerHigh
        border.width: field.activeFocus ? 2 : (field.outlined ? 1 : 0)
        border.color: field.errorText.length > 0 ? Theme.error : field.activeFocus ? Theme.primary : Theme.outline
    }
}
