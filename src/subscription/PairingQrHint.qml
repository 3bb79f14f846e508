import QtQuick
import Vorn.Look
import Vorn.Subscription

// "Telegram на другом телефоне?": the bot link as a QR code to scan.
Rectangle {
    id: hint

    property string link

    implicitHeight: Math.max(112, texts.implicitHeight) + 32
    radius: 28
    color: Theme.surfaceContainer

    Rectangle {
        id: code
        x: 16
        y: 16
        width: 112
        height: 112
        radius: 20
        color: "white"
        QrCodeItem {
            anchors.fill: parent
            anchors.margins: 8
            animated: false
            data: hint.link
        }
    }
    Column {
        id: texts
        anchors.left: code.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Telegram на другом телефоне?"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Наведи на QR камеру — бот откроется сразу с кодом."
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
}
