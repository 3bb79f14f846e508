import QtQuick
import Vorn.Look
import Vorn.Subscription

// The add sheet: pairing through the bot, a typed or pasted link, or the QR
// scanner. It closes with "__telegram__", "__scan_qr__" or the field's text.
Item {
    id: root
    objectName: "addSubscriptionSheet"

    property var sheet
    implicitHeight: column.implicitHeight + 24 + Qt.inputMethod.keyboardRectangle.height

    function answer(value) {
        if (sheet)
            sheet.close(value)
    }

    Column {
        id: column
        x: 24
        width: parent.width - 48
        spacing: 0

        Text {
            width: parent.width
            text: "Добавить подписку"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.ExtraBold
        }
        Item { width: 1; height: 6 }
        Text {
            width: parent.width
            text: "Подключи подписку vorn, чтобы увидеть локации."
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Item { width: 1; height: 20 }
        AddSubscriptionTile {
            objectName: "telegramOption"
            width: parent.width
            icon: "\ue163"
            title: "Через Telegram"
            subtitle: "Самый быстрый способ — код и пара нажатий в боте"
            onTap: function() { root.answer("__telegram__") }
        }
        Item { width: 1; height: 18 }
        Row {
            width: parent.width
            spacing: 12
            Rectangle { width: (parent.width - label.width - 24) / 2; height: 1; color: Theme.outlineVariant; anchors.verticalCenter: parent.verticalCenter }
            Text {
                id: label
                text: "или по ссылке"
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Rectangle { width: (parent.width - label.width - 24) / 2; height: 1; color: Theme.outlineVariant; anchors.verticalCenter: parent.verticalCenter }
        }
        Item { width: 1; height: 18 }
        LinkField {
            id: field
            objectName: "linkField"
            width: parent.width
            onAccepted: root.answer(field.text.trim())
        }
        Item { width: 1; height: 14 }
        Row {
            width: parent.width
            spacing: 10
            AppButton {
                objectName: "addButton"
                width: parent.width - qr.width - parent.spacing
                height: 52
                tone: VornButtonTone.Tonal
                label: "Добавить"
                pressAction: function() { root.answer(field.text.trim()) }
            }
            AppButton {
                id: qr
                objectName: "qrButton"
                width: 110
                height: 52
                tone: VornButtonTone.Outlined
                label: "QR"
                symbol: "\uf206"
                pressAction: function() { root.answer("__scan_qr__") }
            }
        }
    }
}
