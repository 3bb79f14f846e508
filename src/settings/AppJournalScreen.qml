import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "Журнал приложения": a tile per source with its problem count, the
// process-exit records when the host keeps any, and the whole-journal actions.
SettingsPage {
    id: screen
    objectName: "appJournalScreen"

    required property var controller
    // Opens a page on the current navigator (the settings screens give it).
    property var openPage: null
    readonly property alias state: journal

    title: "Журнал приложения"

    AppJournalState {
        id: journal
        controller: screen.controller
    }

    // Without a navigator of the caller's, the page goes on this page's own
    // stack (the phone's settings) and the counts reload once it is left.
    property bool reloadOnReturn: false
    function open(url, properties) {
        if (typeof openPage === "function") {
            openPage(url, properties, function() { journal.reload() });
            return;
        }
        const stack = screen.stackItem ? screen.stackItem.StackView.view : null;
        if (!stack)
            return;
        screen.reloadOnReturn = true;
        stack.push(url, properties);
    }
    Connections {
        target: screen.stackItem ? screen.stackItem.StackView : null
        function onActivated() {
            if (screen.reloadOnReturn) {
                screen.reloadOnReturn = false;
                journal.reload();
            }
        }
    }

    actions: [
        JournalToolButton { glyph: "\ue80d"; tip: "Отправить журнал файлом"; onClicked: journal.shareJournalFile() },
        JournalToolButton { glyph: "\ue14d"; tip: "Скопировать весь журнал"; onClicked: journal.copyWholeJournal() },
        JournalToolButton { glyph: "\ue872"; tip: "Очистить журнал"; onClicked: clearDialog.open() }
    ]

    SettingsTileGroup {
        SettingsTile {
            id: sourceTile0
            objectName: "sourceTile0"
            readonly property var entry: journal.sources[0]
            icon: entry.icon
            title: entry.title
            subtitle: entry.subtitle
            trailing: Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sourceTile0.entry.countText
                    color: sourceTile0.entry.problems ? Theme.error : Theme.textTone("#3FBF7F")
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                JournalChevron {}
            }
            onTapped: screen.open("qrc:/qt/qml/Vorn/Settings/SourceJournalScreen.qml",
                                  { controller: screen.controller, source: entry.source })
        }
        SettingsTile {
            id: sourceTile1
            objectName: "sourceTile1"
            readonly property var entry: journal.sources[1]
            icon: entry.icon
            title: entry.title
            subtitle: entry.subtitle
            trailing: Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sourceTile1.entry.countText
                    color: sourceTile1.entry.problems ? Theme.error : Theme.textTone("#3FBF7F")
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                JournalChevron {}
            }
            onTapped: screen.open("qrc:/qt/qml/Vorn/Settings/SourceJournalScreen.qml",
                                  { controller: screen.controller, source: entry.source })
        }
        SettingsTile {
            objectName: "processExitsTile"
            shown: journal.processExits.length > 0
            icon: "\ue8b5"
            title: "Почему закрывалось приложение"
            subtitle: "Записи системы: когда и почему закрывалось приложение"
            onTapped: screen.open("qrc:/qt/qml/Vorn/Settings/ProcessExitsScreen.qml", { text: journal.processExits })
        }
    }
    SettingsCaption {
        text: "Ссылки подписки, логины и пароли в журнале скрыты: его можно спокойно прислать в поддержку."
    }

    VornDialog {
        id: clearDialog
        objectName: "clearJournalDialog"
        parent: T.Overlay.overlay
        title: "Очистить журнал"
        contentItem: Column {
            spacing: 24
            Text {
                width: 320
                text: "Удалить все записи журнала приложения и нативного журнала?"
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppButton {
                    width: 112; height: 40
                    label: "Отмена"
                    tone: VornButtonTone.Outlined
                    pressAction: function() { clearDialog.close() }
                }
                AppButton {
                    objectName: "confirmClear"
                    width: 112; height: 40
                    label: "Очистить"
                    tone: VornButtonTone.Filled
                    pressAction: function() { clearDialog.close(); journal.clearConfirmed(true) }
                }
            }
        }
    }

    component JournalChevron: Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue5cc"
        font.family: Theme.iconFontFamily
        font.pixelSize: 24
        color: Theme.onSurfaceVariant
    }
}
