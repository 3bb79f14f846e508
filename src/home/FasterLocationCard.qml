import QtQuick
import Vorn.Look

// The suggestion of a faster (or, when broken, an answering) location.
Rectangle {
    id: card
    objectName: "fasterLocationCard"

    property string text
    property bool broken: false
    signal tapped()

    implicitHeight: Math.max(64, column.implicitHeight + 20)
    radius: 28
    color: broken ? Theme.errorContainer : Theme.surfaceContainer

    ShapeItem {
        id: badge
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36
        shape: "sunny"
        color: card.broken ? Theme.error : Theme.tertiaryContainer
        Text {
            anchors.centerIn: parent
            text: card.broken ? "\ue8d4" : "\uea0b"
            font.family: Theme.iconFontFamily
            font.pixelSize: 20
            color: card.broken ? Theme.onError : Theme.onTertiaryContainer
        }
    }
    Column {
        id: column
        anchors { left: badge.right; leftMargin: 12; right: action.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        Text {
            text: card.broken ? "Отвечает" : "Быстрее сейчас"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            color: card.broken ? Theme.onErrorContainer : Theme.onSurfaceVariant
        }
        Text {
            objectName: "fasterText"
            width: parent.width
            text: card.text
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            color: card.broken ? Theme.onErrorContainer : Theme.onSurface
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }
    Item {
        id: action
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        width: card.broken ? go.width : 24
        height: 40
        AppButton {
            id: go
            visible: card.broken
            width: 112; height: 40
            label: "Перейти"
            pressAction: function() { card.tapped() }
        }
        Text {
            visible: !card.broken
            anchors.centerIn: parent
            text: "\ue5cc"
            font.family: Theme.iconFontFamily
            font.pixelSize: 22
            color: Theme.onSurfaceVariant
        }
    }
    TapHandler { onTapped: card.tapped() }
}
