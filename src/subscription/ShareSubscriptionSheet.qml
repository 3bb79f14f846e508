import QtQuick
import Vorn.Look
import Vorn.Subscription

// Moving the subscription to another device: its link as an animated QR
// code, copied, or sent with a picture of the code.
Item {
    id: root
    objectName: "shareSheet"

    property var sheet
    property string link
    implicitHeight: column.implicitHeight + 20

    ShareSheetState {
        id: share
        link: root.link
    }

    Column {
        id: column
        x: 24
        width: parent.width - 48
        spacing: 0

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Поделиться подпиской"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.ExtraBold
        }
        Item { width: 1; height: 6 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Отсканируй QR на другом устройстве или отправь ссылку себе"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Item { width: 1; height: 20 }
        Rectangle {
            id: card
            objectName: "qrCard"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 252
            height: 252
            radius: 28
            color: "white"
            QrCodeItem {
                id: code
                objectName: "animatedQr"
                x: 16
                y: 16
                width: 220
                height: 220
                data: root.link
                progress: 0
                NumberAnimation on progress { from: 0; to: 1; duration: 1100 }
            }
        }
        Item { width: 1; height: 14 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.link
            elide: Text.ElideRight
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Item { width: 1; height: 20 }
        Row {
            width: parent.width
            spacing: 10
            AppButton {
                width: (parent.width - 10) / 2
                height: 52
                tone: VornButtonTone.Tonal
                symbol: "\ue14d"
                label: "Копировать"
                pressAction: function() { share.copy() }
            }
            AppButton {
                objectName: "sendButton"
                width: (parent.width - 10) / 2
                height: 52
                tone: VornButtonTone.Filled
                symbol: "\ue80d"
                label: "Отправить"
                pressAction: share.busy ? null : function() { share.share(card) }
            }
        }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Ссылка даёт доступ к твоей подписке — не публикуй её в открытых чатах."
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
