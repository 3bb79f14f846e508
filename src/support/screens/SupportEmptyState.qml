import QtQuick
import Vorn.Look

// A centred tile with an icon, a title, a muted text and an optional button.
Item {
    id: root

    property string icon
    property string title
    property string text
    property string buttonLabel
    property var buttonAction: null

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72; height: 72
            radius: 22
            color: Theme.primaryContainer
            Text {
                anchors.centerIn: parent
                text: root.icon
                font.family: Theme.iconFontFamily
                font.pixelSize: 36
                color: Theme.onPrimaryContainer
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Black
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.text
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
        AppButton {
            visible: root.buttonLabel.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            height: 44
            tone: VornButtonTone.Tonal
            label: root.buttonLabel
            pressAction: root.buttonAction
        }
    }
}
