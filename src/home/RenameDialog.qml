import QtQuick
import Vorn.Look

// "Переименовать": one field with the display name; "Сохранить" closes with
// the text as typed, "Отмена" with none.
Item {
    id: root
    objectName: "renameDialog"

    property var sheet
    property string initialText
    property string hint

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 20

        Text {
            text: "Переименовать"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        VornTextField {
            id: field
            objectName: "renameField"
            width: parent.width
            placeholder: root.hint
            text: root.initialText
            Component.onCompleted: forceFieldFocus()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton {
                objectName: "renameCancel"
                height: 44
                width: implicitWidth
                tone: VornButtonTone.Outlined
                label: "Отмена"
                pressAction: function() { if (root.sheet) root.sheet.dismiss() }
            }
            AppButton {
                objectName: "renameSave"
                height: 44
                width: implicitWidth
                label: "Сохранить"
                pressAction: function() { if (root.sheet) root.sheet.close(field.text) }
            }
        }
    }
    Keys.onReturnPressed: if (root.sheet) root.sheet.close(field.text)
}
