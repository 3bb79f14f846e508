import QtQuick
import QtQuick.Layouts
import Vorn.Look
import Vorn.Updates

// The updates card of the settings: version and check state, the check
// button, the download's progress and the automatic-check switch. A found
// release opens the update sheet with a circular reveal of the card.
Rectangle {
    id: card
    objectName: "updatesSection"

    required property var controller
    readonly property alias state: cardState

    UpdatesSectionState {
        id: cardState
        controller: card.controller
        context: card
    }

    readonly property bool foundStage: cardState.stageName === "found"
    readonly property bool showProgress: cardState.busy

    implicitWidth: 360
    implicitHeight: content.implicitHeight
    radius: foundStage ? 32 : 28
    Behavior on radius { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1, 1] } }
    color: Theme.surfaceContainer
    clip: true

    property real revealValue: cardState.sheetOpen ? 1 : 0
    Behavior on revealValue { NumberAnimation { duration: 650 } }
    readonly property real revealP: UpdateCurves.reveal(revealValue)

    CircularRevealPainter {
        anchors.fill: parent
        progress: card.revealP
        centre: Qt.point(36, 36)
        color: Theme.primaryContainer
    }

    Column {
        id: content
        width: parent.width

        Item {
            id: header
            objectName: "updatesHeader"
            width: parent.width
            height: headerRow.implicitHeight + 32

            TapHandler { onTapped: cardState.check() }

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 16
                spacing: 16

                UpdateStatusBadge {
                    stage: cardState.stageName
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: "Обновления"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: card.revealP > 0.45 ? Theme.onPrimaryContainer : Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 17
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "updatesStatus"
                        Layout.fillWidth: true
                        text: cardState.statusText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: card.revealP > 0.45 ? Qt.rgba(Theme.onPrimaryContainer.r, Theme.onPrimaryContainer.g, Theme.onPrimaryContainer.b, 0.8)
                             : cardState.stageName === "error" ? Theme.error : Theme.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        onTextChanged: fade.restart()
                        NumberAnimation on opacity { id: fade; from: 0; to: 1; duration: 350; running: false }
                    }
                }
                Item {
                    Layout.preferredWidth: 136
                    Layout.preferredHeight: 40
                    AppButton {
                        id: checkButton
                        objectName: "checkButton"
                        anchors.fill: parent
                        visible: !cardState.busy
                        label: card.foundStage ? "Обновить" : "Проверить"
                        // A found update takes the primary colours.
                        tone: card.foundStage ? VornButtonTone.Filled : VornButtonTone.Tonal
                        pressAction: function() { cardState.check() }
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: card.showProgress ? 26 : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1, 1] } }
            WavyProgressBar {
                objectName: "updatesProgress"
                // Side margins only: the header's own bottom margin is the
                // room above, the slot's rest the room above the divider.
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.top: parent.top
                visible: card.showProgress
                value: cardState.progress === undefined ? null : cardState.progress
            }
        }

        Rectangle {
            objectName: "updatesDivider"
            width: parent.width - 32
            x: 16
            height: 1
            color: Theme.outlineVariant
        }

        Item {
            width: parent.width
            height: switchRow.implicitHeight + 28

            TapHandler {
                enabled: cardState.autoCheckRead
                onTapped: cardState.toggleAutoCheck(!cardState.autoCheck)
            }
            RowLayout {
                id: switchRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: "Проверять автоматически"
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "autoCheckSubtitle"
                        Layout.fillWidth: true
                        text: cardState.autoCheckSubtitle
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
                VornSwitch {
                    objectName: "autoCheckSwitch"
                    checkable: false
                    enabled: cardState.autoCheckRead
                    checked: cardState.autoCheck
                    onClicked: cardState.toggleAutoCheck(!cardState.autoCheck)
                }
            }
        }
    }
}
