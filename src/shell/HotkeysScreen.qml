import QtQuick
import QtQuick.Controls
import Vorn.Look

// The hot-key editor: one row per action; tapping a key field records a
// combination. The recording and the stored map are HotkeyRecorder's.
Item {
    id: screen
    objectName: "hotkeysScreen"

    required property var shell
    // On a plain stack (the settings window's pane) the page has no frame:
    // its own title and back button.
    property bool showTitleBar: false
    readonly property var recorder: shell.createHotkeyRecorder()
    property string refusedText

    Component.onDestruction: recorder.endRecording()

    Connections {
        target: screen.recorder
        function onRefusedMessage(text) { screen.refusedText = text; refusedTimer.restart() }
    }
    Timer { id: refusedTimer; interval: 4000; onTriggered: screen.refusedText = "" }

    // On a stack of its own (the settings window's pane) the page brings its
    // title and back button, as the other settings pages do; inside the
    // desktop page frame the frame has them.
    readonly property bool ownTitle: StackView.view !== null

    // A tap anywhere but on a key field ends a recording.
    MouseArea { anchors.fill: parent; onClicked: screen.recorder.endRecording() }

    Item {
        id: titleBand
        visible: screen.ownTitle
        width: parent.width
        height: visible ? 64 : 0
        AppButton {
            objectName: "hotkeysBack"
            x: 8; y: 12
            width: 40; height: 40
            tone: VornButtonTone.Tonal
            symbol: "\ue5c4"
            pressAction: function() { screen.StackView.view.pop() }
        }
        Text {
            objectName: "hotkeysTitle"
            x: 64
            anchors.verticalCenter: parent.verticalCenter
            text: "Горячие клавиши"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.5
        }
    }

    Flickable {
        anchors.top: titleBand.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.height + 40
        Column {
            id: column
            x: 16; y: 16
            width: parent.width - 32
            spacing: 12

            Row {
                visible: screen.showTitleBar
                spacing: 12
                AppButton {
                    objectName: "pageBack"
                    width: 40; height: 40
                    tone: VornButtonTone.Tonal
                    symbol: "\ue5c4"
                    pressAction: function() { if (screen.StackView.view) screen.StackView.view.pop() }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Горячие клавиши"
                    font.family: Theme.fontFamily; font.pixelSize: 22; font.weight: Font.ExtraBold
                    color: Theme.onSurface
                }
            }

            Rectangle {
                width: parent.width
                height: info.height + 24
                radius: 16
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.10)
                border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.30)
                Row {
                    x: 12; y: 12
                    spacing: 10
                    Text { text: "\ue88e"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.primary }
                    Text {
                        id: info
                        width: column.width - 64
                        wrapMode: Text.Wrap
                        lineHeight: 1.4
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                        text: "Сочетания срабатывают в любом приложении, даже когда окно vorn спрятано в строку меню. Пока поле пустое, действие ни на что не назначено."
                    }
                }
            }

            Repeater {
                model: screen.recorder.rows
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    width: column.width
                    height: content.height + 32
                    radius: 28
                    color: Theme.surfaceContainerHigh
                    border.width: 1.5
                    border.color: modelData.recording ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.6)
                                                      : "transparent"
                    Behavior on border.color { ColorAnimation { duration: 160 } }

                    Column {
                        id: content
                        x: 16; y: 16
                        width: parent.width - 32
                        spacing: 10
                        Item {
                            width: parent.width
                            height: 40
                            Rectangle {
                                id: badge
                                width: 40; height: 40; radius: 20
                                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.2)
                                Text { anchors.centerIn: parent; text: row.modelData.icon; font.family: Theme.iconFontFamily
                                       font.pixelSize: 20; color: Theme.primary }
                            }
                            Text {
                                anchors.left: badge.right; anchors.leftMargin: 14
                                anchors.right: field.left; anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.label
                                font.family: Theme.fontFamily; font.weight: Font.DemiBold; font.pixelSize: 15
                                color: Theme.onSurface
                                elide: Text.ElideRight
                            }
                            Row {
                                id: field
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Rectangle {
                                    objectName: "keyField_" + row.modelData.action
                                    width: chip.width + (row.modelData.display && !row.modelData.recording ? 16 : 24)
                                    height: chip.height + (row.modelData.display && !row.modelData.recording ? 10 : 16)
                                    radius: row.modelData.display && !row.modelData.recording ? 8 : 12
                                    color: row.modelData.recording ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
                                                                   : Theme.surfaceContainerLowest
                                    border.width: row.modelData.recording ? 1.5 : 1
                                    border.color: row.modelData.recording ? Theme.primary : Theme.outlineVariant
                                    Text {
                                        id: chip
                                        anchors.centerIn: parent
                                        font.family: Theme.fontFamily; font.pixelSize: 13
                                        color: row.modelData.recording ? Theme.primary
                                               : row.modelData.display ? Theme.onSurface : Theme.onSurfaceVariant
                                        text: row.modelData.recording ? "Жду сочетание…"
                                              : row.modelData.display ? row.modelData.display : "Не задано"
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: screen.recorder.tapKeyField(row.modelData.action)
                                    }
                                }
                                AppButton {
                                    visible: row.modelData.display !== "" && !row.modelData.recording
                                    width: 28; height: 28
                                    // No side padding: the glyph centres in the ring.
                                    leftPadding: 0
                                    rightPadding: 0
                                    tone: VornButtonTone.Outlined
                                    symbol: "\ue14c"
                                    pressAction: function() { screen.recorder.clearHotkey(row.modelData.action) }
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Убрать сочетание"
                                }
                            }
                        }
                        Text {
                            visible: row.modelData.recording
                            width: parent.width
                            wrapMode: Text.Wrap
                            font.family: Theme.fontFamily; font.pixelSize: 12
                            color: screen.recorder.showInvalidHint ? Theme.error : Theme.onSurfaceVariant
                            text: screen.recorder.showInvalidHint ? "Добавьте ⌘, ⌥, ⌃ или ⇧ — или выберите F-клавишу"
                                                                  : "Esc — отменить, ⌫ — убрать сочетание"
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        visible: screen.refusedText !== ""
        anchors.bottom: parent.bottom; anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, refused.implicitWidth + 32)
        height: refused.height + 24
        radius: 8
        color: Theme.inverseSurface
        Text {
            id: refused
            anchors.centerIn: parent
            width: parent.width - 32
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily; font.pixelSize: 14
            color: Theme.onInverseSurface
            text: screen.refusedText
        }
    }
}
