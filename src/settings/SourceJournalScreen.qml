import QtQuick
import Vorn.Look
import Vorn.Settings

// One journal source: its entries, refreshed every 3 s while open, with the
// "Только проблемы" filter, copy and refresh.
SettingsPage {
    id: screen
    objectName: "sourceJournalScreen"

    required property var controller
    property int source: 0
    readonly property alias state: journal

    title: journal.title

    SourceJournalState {
        id: journal
        source: screen.source
        controller: screen.controller
    }
    Component.onDestruction: journal.close()

    actions: [
        JournalToolButton { glyph: "\ue14d"; tip: "Скопировать"; enabled: journal.canCopy; onClicked: journal.copyVisible() },
        JournalToolButton { glyph: "\ue5d5"; tip: "Обновить"; onClicked: journal.reload() }
    ]

    Rectangle {
        objectName: "onlyProblemsChip"
        width: chipText.implicitWidth + 32
        height: 32
        radius: 8
        color: journal.onlyProblems ? Theme.secondaryContainer : "transparent"
        border.width: journal.onlyProblems ? 0 : 1
        border.color: Theme.outline
        Text {
            id: chipText
            anchors.centerIn: parent
            text: "Только проблемы"
            color: journal.onlyProblems ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        TapHandler { onTapped: journal.onlyProblems = !journal.onlyProblems }
    }

    LoadingIndicator {
        visible: !journal.loaded
        anchors.horizontalCenter: parent.horizontalCenter
        size: 48
    }
    JournalEntryList {
        visible: journal.loaded && journal.rows.length > 0
        rows: journal.rows
        onCopyLine: function(line) { journal.copyLine(line) }
    }
    Text {
        visible: journal.loaded && journal.rows.length === 0
        width: parent.width
        topPadding: 48
        horizontalAlignment: Text.AlignHCenter
        text: "Здесь пока пусто"
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
}
