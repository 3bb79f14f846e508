import QtQuick
import QtMultimedia
import Vorn.Look
import Vorn.Subscription

// The full-screen camera view that reads a subscription's QR code. It ends
// once, with the trimmed text or null when the user goes back.
Rectangle {
    id: screen
    objectName: "qrScannerScreen"

    // A stand-in source may be handed in (tests); else the camera or the image stand-in.
    property QtObject scannerState: QrScannerState {}
    property bool ended: false
    signal finished(var text)

    function finish(text) {
        if (ended)
            return
        ended = true
        finished(text)
    }

    color: "black"

    Connections {
        target: screen.scannerState
        function onAccepted(text) { screen.finish(text) }
    }

    Loader {
        id: preview
        anchors.fill: parent
        active: screen.scannerState.usesCamera
        sourceComponent: VideoOutput {
            fillMode: VideoOutput.PreserveAspectCrop
        }
        onLoaded: screen.scannerState.setVideoOutput(item)
    }
    Component.onCompleted: screen.scannerState.start()

    Text {
        objectName: "scannerError"
        visible: screen.scannerState.errorText.length > 0
        anchors.centerIn: parent
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: screen.scannerState.errorText
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 16
    }

    Rectangle {
        anchors.centerIn: parent
        width: 260
        height: 260
        radius: 36
        color: "transparent"
        border.width: 4
        border.color: Theme.primary
    }

    Text {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.bottomMargin: 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Наведите камеру на QR-код подписки vorn"
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }

    // The transparent app bar.
    Item {
        width: parent.width
        height: 64
        IconTap {
            id: back
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\ue5c4"
            onTapped: screen.finish(null)
        }
        Text {
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Сканировать QR"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        IconTap {
            objectName: "torchButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\uf00b"
            tooltip: "Фонарик"
            onTapped: screen.scannerState.toggleTorch()
        }
    }

    component IconTap: Item {
        id: button
        property string glyph
        property string tooltip
        signal tapped()
        width: 48
        height: 48
        Text {
            anchors.centerIn: parent
            text: button.glyph
            font.family: Theme.iconFontFamily
            font.pixelSize: 24
            color: "white"
        }
        TapHandler { onTapped: button.tapped() }
        Keys.onEscapePressed: screen.finish(null)
    }
    focus: true
    Keys.onEscapePressed: screen.finish(null)
    Keys.onBackPressed: screen.finish(null)
}
