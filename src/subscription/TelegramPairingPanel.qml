import QtQuick
import QtQuick.Layouts
import Vorn.Look
import Vorn.Subscription

// Pairing with the service's bot: the code, the command to copy, the bot
// button, the countdown. With onLinked, not on the desktop and wide enough it
// takes the TV layout; without onLinked (the sheet) it closes its sheet with the link.
Item {
    id: panel
    objectName: "pairingPanel"

    property var controller
    property var onLinked: null
    property bool desktop: false
    property var sheet: null
    // The TV row needs the QR code and a readable column beside it; a narrow
    // window falls back to the standard column.
    readonly property bool tvLayout: typeof onLinked === "function" && !desktop && width >= 720
    readonly property alias pairingState: pairing

    implicitHeight: tvLayout ? tvRow.implicitHeight + 48 : column.implicitHeight + 24

    PairingState {
        id: pairing
        controller: panel.controller
        onLinked: function(link) {
            if (typeof panel.onLinked === "function")
                panel.onLinked(link)
            else if (panel.sheet)
                panel.sheet.close(link)
        }
    }
    Component.onCompleted: pairing.start()
    Component.onDestruction: pairing.close()

    readonly property string title: pairing.stage === PairingState.Success ? "Подписка подключена" : "Добавить через Telegram"
    readonly property string subtitle: pairing.subtitle

    // The standard layout: sheet and desktop home.
    Column {
        id: column
        visible: !panel.tvLayout
        x: 24
        width: parent.width - 48
        spacing: 12
        Behavior on height { NumberAnimation { duration: 350 } }

        PairingStageBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            stage: pairing.stage
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.title
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.ExtraBold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
            text: panel.subtitle
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Loader {
            id: body
            width: parent.width
            sourceComponent: pairing.stage === PairingState.Waiting ? waitingBody
                : pairing.stage === PairingState.Failed ? failedBody
                : pairing.stage === PairingState.Success ? successSpace : loadingSpace
            onLoaded: { item.opacity = 0; item.scale = 0.94; appear.restart() }
            ParallelAnimation {
                id: appear
                NumberAnimation { target: body.item; property: "opacity"; to: 1; duration: 500 }
                NumberAnimation { target: body.item; property: "scale"; to: 1; duration: 500; easing.type: Easing.OutCubic }
            }
        }
    }

    Component { id: loadingSpace; Item { height: 120 } }
    Component { id: successSpace; Item { height: 8 } }

    Component {
        id: waitingBody
        Column {
            spacing: 14
            PairingCodeView {
                id: codeView
                objectName: "pairingCode"
                width: parent.width
                code: pairing.code
                copyCount: pairing.copyCount
                Accessible.name: "Код " + pairing.code + ", нажми чтобы скопировать команду"
                TapHandler { onTapped: pairing.copyCommand() }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "нажми на код, чтобы скопировать " + pairing.command
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            AppButton {
                width: parent.width
                height: 60
                tone: VornButtonTone.Filled
                symbol: "\ue163"
                label: "Открыть " + pairing.botHandle
                pressAction: function() { pairing.openBot() }
            }
            PairingQrHint {
                visible: pairing.hasBotUrl
                width: parent.width
                link: pairing.botUrl
            }
            WaitingRow { width: parent.width }
            RemainingBar { width: parent.width }
            Text {
                visible: pairing.error.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pairing.error
                color: Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }

    Component {
        id: failedBody
        Column {
            spacing: 14
            Rectangle {
                visible: pairing.error.length > 0
                width: parent.width
                height: failText.implicitHeight + 32
                radius: 20
                color: Theme.errorContainer
                Text {
                    id: failText
                    anchors.centerIn: parent
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: pairing.error
                    color: Theme.onErrorContainer
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            AppButton {
                objectName: "newCodeButton"
                width: parent.width
                height: 60
                tone: VornButtonTone.Filled
                symbol: "\ue5d5"
                label: "Получить новый код"
                pressAction: function() { pairing.start() }
            }
        }
    }

    component WaitingRow: RowLayout {
        id: waiting
        // Larger type on the TV row, read from across the room.
        property real ts: 1
        spacing: 12 * ts
        LoadingIndicator { size: 28 * waiting.ts; morphing: false; Layout.preferredWidth: 28 * waiting.ts; Layout.preferredHeight: 28 * waiting.ts }
        Text {
            Layout.fillWidth: true
            text: "Ждём подтверждения в боте"
            elide: Text.ElideRight
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15 * waiting.ts
            font.weight: Font.DemiBold
        }
        Text {
            text: pairing.remainingText
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15 * waiting.ts
        }
    }

    component RemainingBar: Rectangle {
        height: 6
        radius: height / 2
        color: Theme.surfaceContainerHighest
        Rectangle {
            height: parent.height
            radius: height / 2
            color: Theme.primary
            width: parent.width * pairing.remainingFraction
            Behavior on width { NumberAnimation { duration: 1000 } }
        }
    }

    // The TV layout: the bot's QR code is the main way in.
    RowLayout {
        id: tvRow
        visible: panel.tvLayout
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(920, parent.width - 48)
        spacing: 40

        Rectangle {
            Layout.preferredWidth: 248
            Layout.preferredHeight: 248
            Layout.alignment: Qt.AlignTop
            radius: 28
            color: "white"
            QrCodeItem {
                visible: pairing.stage === PairingState.Waiting && pairing.hasBotUrl
                anchors.fill: parent
                anchors.margins: 20
                animated: false
                quietBorder: 10
                data: pairing.botUrl
                Accessible.name: "qr code"
            }
            Text {
                visible: pairing.stage === PairingState.Success || pairing.stage === PairingState.Failed
                anchors.centerIn: parent
                text: pairing.stage === PairingState.Success ? "\uf0be" : "\ue00a"
                font.family: Theme.iconFontFamily
                font.pixelSize: 120
                color: Qt.rgba(0, 0, 0, pairing.stage === PairingState.Success ? 0.87 : 0.26)
            }
            LoadingIndicator {
                visible: pairing.stage === PairingState.Loading || (pairing.stage === PairingState.Waiting && !pairing.hasBotUrl)
                anchors.centerIn: parent
                size: 56
                morphing: false
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 14
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: pairing.stage === PairingState.Success ? "Подписка подключена" : "Подключите vorn на телевизоре"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 34
                font.weight: Font.ExtraBold
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: pairing.stage === PairingState.Success ? "Добавляем локации — пара секунд."
                    : pairing.stage === PairingState.Failed ? (pairing.error.length > 0 ? pairing.error : "Код больше не действует.")
                    : "Наведите камеру телефона на QR — откроется бот vorn. Подтвердите привязку, и локации появятся здесь сами."
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 24
            }
            Column {
                visible: pairing.stage === PairingState.Waiting
                spacing: 14
                width: parent.width
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "или отправьте боту " + pairing.botHandle + " команду"
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                }
                PairingCodeView { width: Math.min(520, parent.width); code: pairing.code; copyCount: pairing.copyCount }
                Text {
                    text: pairing.command
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: Font.Bold
                }
                WaitingRow { width: Math.min(520, parent.width); ts: 1.4 }
                RemainingBar { width: Math.min(520, parent.width); height: 8 }
            }
            AppButton {
                id: tvNewCode
                visible: pairing.stage === PairingState.Failed
                width: 320
                height: 60
                tone: VornButtonTone.Filled
                symbol: "\ue5d5"
                label: "Получить новый код"
                pressAction: function() { pairing.start() }
                onVisibleChanged: if (visible) forceActiveFocus()
            }
        }
    }
}
