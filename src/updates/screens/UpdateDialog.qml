import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Updates

// The update sheet's content: versions, size, notes, progress and the
// three choices. It cannot be closed while the download runs.
Flickable {
    id: dialog
    objectName: "updateDialog"

    required property var sheet
    required property var state
    // The frame keeps the sheet while this is false.
    readonly property bool sheetDismissible: !state.downloading

    implicitHeight: body.implicitHeight
    contentHeight: body.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.sheet.close(true) }
    }

    property real iconValue: 0
    SequentialAnimation on iconValue {
        loops: Animation.Infinite
        running: dialog.visible
        paused: running && !dialog.MotionGate.live
        NumberAnimation { from: 0; to: 1; duration: 2400 }
        NumberAnimation { from: 1; to: 0; duration: 2400 }
    }

    Column {
        id: body
        width: dialog.width
        padding: 24
        topPadding: 8
        spacing: 16

        UpdateDialogIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            value: dialog.iconValue
            busy: dialog.state.downloading
        }

        Text {
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            text: "Доступно обновление"
            color: Theme.onSurface
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Black
        }

        Flow {
            id: chips
            objectName: "versionChips"
            width: parent.width - 48
            spacing: 8
            layoutDirection: Qt.LeftToRight
            // Centred rows: the flow is as wide as its items.
            leftPadding: Math.max(0, (width - chipsRow.implicitWidth) / 2)

            Row {
                id: chipsRow
                spacing: 8
                VersionChip {
                    visible: dialog.state.currentVersion.length > 0
                    text: dialog.state.currentVersion
                    background: Theme.surfaceContainerHighest
                    foreground: Theme.onSurfaceVariant
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5c8" // arrow forward
                    color: Theme.onSurfaceVariant
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 20
                }
                VersionChip {
                    text: dialog.state.newVersion
                    background: Theme.primary
                    foreground: Theme.onPrimary
                }
                VersionChip {
                    visible: dialog.state.sizeText.length > 0
                    text: dialog.state.sizeText
                    symbol: "\uf090" // download
                    background: Theme.secondaryContainer
                    foreground: Theme.onSecondaryContainer
                }
            }
        }

        Rectangle {
            objectName: "releaseNotes"
            visible: dialog.state.notes.length > 0
            width: parent.width - 48
            height: Math.min(220, notesColumn.implicitHeight + 32)
            radius: 20
            color: Theme.surfaceContainer

            Flickable {
                anchors.fill: parent
                anchors.margins: 16
                contentHeight: notesColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: notesColumn
                    width: parent.width
                    spacing: 8
                    Row {
                        spacing: 8
                        Text {
                            text: "\ue838" // star
                            color: Theme.primary
                            font.family: Theme.iconFontFamily
                            font.pixelSize: 18
                        }
                        Text {
                            text: "Что нового"
                            color: Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                    }
                    Text {
                        width: parent.width
                        text: dialog.state.notes
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        lineHeight: 1.45
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }
        }

        Item {
            id: progressBox
            objectName: "downloadProgress"
            width: parent.width - 48
            height: dialog.state.downloading ? progressColumn.implicitHeight : 0
            clip: true
            visible: height > 0
            Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1, 1] } }
            Column {
                id: progressColumn
                width: parent.width
                spacing: 8
                WavyProgressBar {
                    width: parent.width
                    value: dialog.state.progress > 0 ? dialog.state.progress : null
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: dialog.state.progressText
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }

        AppButton {
            objectName: "installButton"
            width: parent.width - 48
            height: 56
            label: "Обновить"
            symbol: "\uf090"
            tone: VornButtonTone.Filled
            pressAction: dialog.state.downloading ? null : function() { dialog.state.install() }
        }

        Row {
            id: choices
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            readonly property real buttonWidth: (body.width - 48 - spacing) / 2
            AppButton {
                objectName: "laterButton"
                label: "Позже"
                tone: VornButtonTone.Text
                width: choices.buttonWidth
                height: 40
                pressAction: dialog.state.downloading ? null : function() { dialog.sheet.dismiss() }
            }
            AppButton {
                objectName: "skipButton"
                label: "Пропустить версию"
                tone: VornButtonTone.Text
                width: choices.buttonWidth
                height: 40
                pressAction: dialog.state.downloading ? null : function() { dialog.state.skip() }
            }
        }
    }
}
