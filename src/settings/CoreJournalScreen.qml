import QtQuick
import Vorn.Look
import Vorn.Settings

// "Журнал ядра": the proxy core's own log, selectable.
SettingsPage {
    id: screen
    objectName: "coreJournalScreen"

    required property var controller
    readonly property alias state: core

    title: "Журнал ядра"

    CoreJournalState {
        id: core
        controller: screen.controller
    }

    actions: [
        JournalToolButton { glyph: "\ue5d5"; onClicked: core.reload() },
        JournalToolButton { glyph: "\ue14d"; enabled: core.loaded; onClicked: coreText.copyAll() }
    ]

    LoadingIndicator {
        visible: !core.loaded
        anchors.horizontalCenter: parent.horizontalCenter
        size: 48
    }
    TextEdit {
        id: coreText
        visible: core.loaded
        width: parent.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        text: core.text
        color: Theme.onSurface
        font.family: "monospace"
        font.pixelSize: 11
        function copyAll() { selectAll(); copy(); deselect() }
    }
}
