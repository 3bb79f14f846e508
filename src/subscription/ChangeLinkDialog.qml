import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Subscription

// "Ссылка подписки": a new link from the bot, tried before it replaces the
// stored one. It answers true through `saved` once the link is taken.
VornDialog {
    id: dialog
    objectName: "changeLinkDialog"

    property var controller
    property string url
    signal saved()

    title: "Ссылка подписки"
    closePolicy: change.busy ? T.Popup.NoAutoClose : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
    onOpened: { field.text = dialog.url; field.forceActiveFocus() }

    ChangeLinkState {
        id: change
        controller: dialog.controller
        onSaved: { dialog.saved(); dialog.close() }
    }

    contentItem: Column {
        spacing: 14
        width: 420
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Вставьте новую ссылку из бота. Пока она не проверена, остаётся прежняя."
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Item {
            width: parent.width
            height: field.height
            LinkField {
                id: field
                objectName: "changeLinkField"
                outlined: true
                width: parent.width
                rightPadding: 52
                enabled: !change.busy
                wrapMode: TextInput.WrapAnywhere
                errorText: change.error
                onTextEdited: change.clearError()
                onAccepted: change.save(text)
            }
            IconToolButton {
                objectName: "pasteButton"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue14f"
                tooltip: "Вставить"
                enabled: !change.busy
                onClicked: {
                    const text = change.pasteText()
                    if (text.length > 0)
                        field.text = text
                }
            }
        }
        Text {
            objectName: "changeLinkError"
            visible: change.error.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            text: change.error
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton {
                height: 44
                tone: VornButtonTone.Outlined
                label: "Отмена"
                pressAction: change.busy ? null : function() { dialog.close() }
            }
            AppButton {
                id: saveButton
                height: 44
                width: Math.max(implicitWidth, 120)
                tone: VornButtonTone.Filled
                label: change.busy ? "" : "Сохранить"
                pressAction: change.busy ? null : function() { change.save(field.text) }
                LoadingIndicator {
                    visible: change.busy
                    anchors.centerIn: parent
                    size: 18
                    morphing: false
                }
            }
        }
    }
}
