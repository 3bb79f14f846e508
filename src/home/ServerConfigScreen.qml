import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Settings

// The configuration document of one subscription location: copy, edit and
// save as the user's own, or go back to the subscription's.
SettingsPage {
    id: page
    objectName: "serverConfigScreen"

    property var controller
    property string locationName
    property var navigator: null
    readonly property alias state: configState

    title: "Конфигурация"

    ServerConfigState {
        id: configState
        controller: page.controller
        locationName: page.locationName
        onDone: {
            if (page.navigator && typeof page.navigator.goBack === "function")
                page.navigator.goBack()
            else if (page.StackView.view)
                page.StackView.view.pop()
        }
    }

    actions: [
        AppButton {
            objectName: "copyConfig"
            width: 44; height: 44
            leftPadding: 0; rightPadding: 0
            tone: VornButtonTone.Tonal
            symbol: "\ue14d"
            ToolTip.visible: hovered
            ToolTip.text: "Скопировать"
            pressAction: function() { configState.copy() }
        }
    ]

    Column {
        width: parent.width
        spacing: 14

        Text {
            objectName: "configSubtitle"
            width: parent.width
            text: configState.subtitle
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }

        Rectangle {
            width: parent.width
            height: Math.max(240, editor.implicitHeight + 32)
            radius: 24
            color: Theme.surfaceContainerHigh
            TextEdit {
                id: editor
                objectName: "configEditor"
                x: 16
                y: 16
                width: parent.width - 32
                text: configState.initialText
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                color: Theme.onSurface
                selectionColor: Theme.primaryContainer
                selectedTextColor: Theme.onPrimaryContainer
                selectByMouse: true
                font.family: "monospace"
                font.pixelSize: 12
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onTextChanged: configState.text = text
            }
        }

        Text {
            objectName: "configError"
            visible: configState.error.length > 0
            width: parent.width
            text: configState.error
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }

        Row {
            width: parent.width
            spacing: 12
            AppButton {
                objectName: "revertConfig"
                visible: configState.overridden
                width: (parent.width - 12) / 2
                height: 52
                tone: VornButtonTone.Outlined
                label: "Вернуть как в подписке"
                pressAction: configState.saving ? null : function() { configState.startRevert() }
            }
            AppButton {
                objectName: "saveConfig"
                width: configState.overridden ? (parent.width - 12) / 2 : parent.width
                height: 52
                label: "Сохранить"
                pressAction: configState.saving ? null : function() { configState.startSave() }
            }
        }

        SettingsCaption {
            width: parent.width
            text: "Правка хранится в приложении и не пропадает при обновлении подписки."
        }
    }
}
