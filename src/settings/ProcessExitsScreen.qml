import QtQuick
import Vorn.Look
import Vorn.Settings

// "Почему закрывалось приложение": the system's records, problems in red.
SettingsPage {
    id: screen
    objectName: "processExitsScreen"

    property string text

    title: "Почему закрывалось приложение"

    actions: [
        JournalToolButton {
            glyph: "\ue14d"
            tip: "Скопировать"
            onClicked: { copier.text = screen.text; copier.selectAll(); copier.copy(); ToastHost.showToast("Скопировано") }
        }
    ]
    TextEdit { id: copier; visible: false }

    SettingsCaption {
        text: "Записи ведёт сама система. Если VPN отключился в фоне, скопируйте их кнопкой сверху и пришлите."
    }
    Column {
        width: parent.width
        topPadding: 8
        Repeater {
            model: JournalTexts.exitLines(screen.text)
            Text {
                required property var modelData
                width: parent.width
                text: modelData.text
                wrapMode: Text.WrapAnywhere
                color: modelData.problem ? Theme.error : Theme.onSurfaceVariant
                font.family: "monospace"
                font.pixelSize: 12
            }
        }
    }
}
