import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Support

// The support chat page: the top bar with the ticket's state, the messages
// (or the loader, the error or the empty state) and the compose bar.
Item {
    id: screen
    objectName: "supportChatScreen"

    property var controller
    property string subscriptionUrl
    property var navigator: null // a StackView, when the page brings its own back button
    property bool embedded: false // inside a frame that has the title and back button
    readonly property alias chatState: chat
    // Bubbles and the composer stay a readable column in a wide window.
    readonly property real columnWidth: Math.min(width, 760)

    SupportChatScreenState {
        id: chat
        controller: screen.controller
        subscriptionUrl: screen.subscriptionUrl
        onScrollToBottomRequested: function(animated) { Qt.callLater(screen.scrollToEnd, animated) }
        onTextPasted: function(text) {
            const field = composer.field
            const selStart = field.selectedText.length > 0 ? field.selectionStart : field.cursorPosition
            const selEnd = field.selectedText.length > 0 ? field.selectionEnd : field.cursorPosition
            const result = SupportViews.splice(field.text, field.activeFocus ? selStart : -1,
                                               field.activeFocus ? selEnd : -1, text)
            chat.composeText = result.text
            field.text = result.text
            field.cursorPosition = result.caret
        }
        onScreenshotOfferedChanged: if (screenshotOffered) screenshotDialog.open()
    }

    function showPhoto(image, tag) { viewer.show(image, tag) }

    function scrollToEnd(animated) {
        if (!list.visible || list.count === 0)
            return
        const end = Math.max(0, list.contentHeight - list.height + list.originY)
        if (animated) {
            scroller.from = list.contentY
            scroller.to = end
            scroller.restart()
        } else {
            list.positionViewAtEnd()
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Item {
        id: topBar
        width: parent.width
        height: screen.embedded ? (chat.hasTicket ? 36 : 0) : 64

        AppButton {
            id: back
            visible: !screen.embedded
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 40; height: 40
            tone: VornButtonTone.Tonal
            symbol: "\ue5c4"
            pressAction: function() { if (screen.navigator) screen.navigator.pop() }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: screen.embedded ? 16 : back.x + back.width + 12
            spacing: 10
            Text {
                visible: !screen.embedded
                anchors.verticalCenter: parent.verticalCenter
                text: "Поддержка"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Black
            }
            SupportTicketStatusChip {
                id: chip
                objectName: "statusChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: chat.hasTicket
                closed: chat.ticketClosed
                onClosedChanged: fade.restart()
                NumberAnimation { id: fade; target: chip; property: "opacity"; from: 0; to: 1; duration: 200 }
            }
        }
    }

    Item {
        id: area
        anchors.top: topBar.bottom
        anchors.bottom: composer.top
        width: parent.width

        LoadingIndicator {
            anchors.centerIn: parent
            visible: chat.area === "loading"
            size: 40
        }
        SupportEmptyState {
            objectName: "errorState"
            anchors.fill: parent
            visible: chat.area === "error"
            icon: "\ue2c1"
            title: "Поддержка недоступна"
            text: chat.error
            buttonLabel: "Повторить"
            buttonAction: function() { chat.retryNow() }
        }
        SupportEmptyState {
            objectName: "emptyState"
            anchors.fill: parent
            visible: chat.area === "empty"
            icon: "\ue8af"
            title: "Чем помочь?"
            text: "Опиши вопрос в поле ниже — ответ появится здесь. Обычно отвечаем в течение нескольких минут."
        }
        ListView {
            id: list
            objectName: "messageList"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: screen.columnWidth
            visible: chat.area === "list"
            clip: true
            spacing: 4
            topMargin: 8
            bottomMargin: 8
            model: chat.messages
            delegate: SupportMessageBubble {
                width: list.width
                rid: model.rid
                text: model.text
                isOperator: model.isOperator
                isPhoto: model.isPhoto
                photoState: model.photoState
                photo: model.photo
                Component.onCompleted: if (isPhoto) chat.ensurePhoto(rid)
                onPhotoOpened: function(image, tag) { screen.showPhoto(image, tag) }
            }
            footer: Column {
                width: list.width
                topPadding: 8
                spacing: 4
                SupportRatingCard {
                    objectName: "ratingCard"
                    visible: chat.needsRating
                    x: 16
                    width: parent.width - 32
                    busy: chat.rating
                    choice: function(helpful) { chat.rateNow(helpful) }
                }
                SupportChatNotice {
                    objectName: "ratingNotice"
                    visible: text.length > 0
                    width: parent.width
                    text: chat.ratingNotice
                }
                SupportChatNotice {
                    objectName: "closedNotice"
                    visible: text.length > 0
                    width: parent.width
                    text: chat.closedNotice
                }
            }
            NumberAnimation {
                id: scroller
                target: list
                property: "contentY"
                duration: 350
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
            }
        }
    }

    SupportComposer {
        id: composer
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: screen.columnWidth
        text: chat.composeText
        sending: chat.sending
        active: chat.enabled
        canSend: chat.canSend
        hint: chat.hint
        sendAction: function() { chat.sendNow() }
        attachAction: function() { chat.pickPhotoNow() }
        pasteAction: function() { chat.pasteNow() }
        onEdited: function(text) { chat.composeText = text }
    }

    SupportPhotoViewer { id: viewer }

    VornDialog {
        id: screenshotDialog
        objectName: "screenshotDialog"
        title: "Отправить скриншот?"
        parent: T.Overlay.overlay
        onClosed: chat.dismissScreenshot()
        contentItem: Item {
            implicitWidth: Math.min(480, preview.imageWidth > 0 ? Math.min(480, preview.imageWidth) : 480)
            implicitHeight: Math.min(360, preview.imageWidth > 0 ? implicitWidth * preview.imageHeight / preview.imageWidth : 360)
            SupportImageItem {
                id: preview
                anchors.fill: parent
                cover: false
                radius: 16
                image: chat.screenshot
            }
        }
        footer: Row {
            padding: 16
            spacing: 8
            layoutDirection: Qt.RightToLeft
            AppButton {
                height: 40
                label: "Отправить"
                pressAction: function() { chat.sendScreenshot(); screenshotDialog.close() }
            }
            AppButton {
                height: 40
                tone: VornButtonTone.Outlined
                label: "Отмена"
                pressAction: function() { screenshotDialog.close() }
            }
        }
    }
}
