import QtQuick
import Vorn.Look
import Vorn.Home

// The sheet in which the user adds own proxies: pasted links, one a line, or
// the manual form. It closes with true once the proxies are added.
Item {
    id: root
    objectName: "addProxySheet"

    property var controller
    property var sheet
    readonly property alias form: form

    implicitHeight: column.implicitHeight + 8

    AddProxyForm {
        id: form
        controller: root.controller
        onAdded: if (root.sheet) root.sheet.close(true)
    }

    Column {
        id: column
        x: 24
        width: parent.width - 48
        spacing: 16

        Text {
            text: "Добавить прокси"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.ExtraBold
        }

        SegmentedChooser {
            objectName: "modeChooser"
            width: parent.width
            enabled: !form.busy
            options: [{ value: "link", label: "Ссылка" }, { value: "manual", label: "Вручную" }]
            icons: ["\ue157", "\ue3c9"]
            selected: form.mode
            onChosen: function(value) { form.mode = value }
        }

        VornTextField {
            objectName: "linkField"
            visible: form.mode === "link"
            width: parent.width
            label: "Ссылка на прокси"
            placeholder: "socks5://host:1080\nhttp://host:3128"
            multiline: true
            visibleLines: 3
            returnSubmits: root.controller ? root.controller.isTv : false
            text: form.link
            onTextChanged: form.link = text
            onSubmitted: if (!form.busy) form.start()
        }

        Column {
            visible: form.mode === "manual"
            width: parent.width
            spacing: 12

            SegmentedChooser {
                objectName: "schemeChooser"
                width: parent.width
                enabled: !form.busy
                options: [{ value: "socks5", label: "SOCKS5" }, { value: "http", label: "HTTP" },
                          { value: "https", label: "HTTPS" }]
                selected: form.scheme
                onChosen: function(value) { form.scheme = value }
            }
            Row {
                width: parent.width
                spacing: 12
                VornTextField {
                    objectName: "hostField"
                    width: (parent.width - 12) * 3 / 5
                    label: "Адрес"
                    text: form.host
                    onTextChanged: form.host = text
                }
                VornTextField {
                    objectName: "portField"
                    width: (parent.width - 12) * 2 / 5
                    label: "Порт"
                    digitsOnly: true
                    text: form.port
                    onTextChanged: form.port = text
                }
            }
            VornTextField {
                objectName: "userField"
                width: parent.width
                label: "Логин (необязательно)"
                text: form.user
                onTextChanged: form.user = text
            }
            VornTextField {
                objectName: "passwordField"
                width: parent.width
                label: "Пароль (необязательно)"
                password: true
                text: form.password
                onTextChanged: form.password = text
            }
            VornTextField {
                objectName: "nameField"
                width: parent.width
                label: "Название (необязательно)"
                text: form.name
                onTextChanged: form.name = text
            }
        }

        Text {
            objectName: "errorText"
            visible: form.error.length > 0
            text: form.error
            width: parent.width
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        AppButton {
            id: addButton
            objectName: "addButton"
            width: parent.width
            height: 52
            label: "Добавить"
            symbol: form.busy ? "" : "\ue145"
            pressAction: form.busy ? null : function() { form.start() }

            SmallSpinner {
                visible: form.busy
                size: 18
                color: Theme.onSurfaceVariant
                anchors.verticalCenter: parent.verticalCenter
                x: parent.width / 2 - 60
            }
        }
    }
}
