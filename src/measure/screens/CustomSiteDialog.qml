import QtQuick
import Vorn.Look

// "Свой сайт": the address with its explanatory line; "Добавить" or Enter
// closes with the text, "Отмена" with none.
Item {
    id: root
    objectName: "customSiteDialog"

    property var sheet

    implicitHeight: column.implicitHeight

    function submit() { if (root.sheet) root.sheet.close(field.text) }

    Column {
        id: column
        width: parent.width
        spacing: 20

        Text {
            text: "Свой сайт"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        Column {
            width: parent.width
            spacing: 6
            VornTextField {
                id: field
                objectName: "customSiteField"
                width: parent.width
                placeholder: "example.com"
                Component.onCompleted: forceFieldFocus()
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Для программы — адрес, к которому она подключается"
                font.family: Theme.fontFamily; font.pixelSize: 12; color: Theme.onSurfaceVariant
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton {
                objectName: "customSiteCancel"
                height: 44
                width: implicitWidth
                tone: VornButtonTone.Outlined
                label: "Отмена"
                pressAction: function() { if (root.sheet) root.sheet.dismiss() }
            }
            AppButton {
                objectName: "customSiteAdd"
                height: 44
                width: implicitWidth
                label: "Добавить"
                pressAction: root.submit
            }
        }
    }
    Keys.onReturnPressed: root.submit()
    Keys.onEnterPressed: root.submit()
}
