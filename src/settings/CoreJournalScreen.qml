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
    // An empty log is a message to read, not a log line.
    Text {
        objectName: "coreJournalEmpty"
        visible: core.empty
        width: parent.width
        topPadding: 48
        horizontalAlignment: Text.AlignHCenter
        text: core.text
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 16
    }
    TextEdit {
        id: coreText
        visible: core.loaded && !core.empty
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
