import QtQuick
import Vorn.Look
import QtQuick.Templates as T

// The dialog: a surfaceContainerHigh card with 28 px corners over a scrim,
// the title in headline size and the content below.
T.Dialog {
    id: control

    anchors.centerIn: parent
    modal: true
    padding: 24
    topPadding: 24
    width: Math.min(implicitWidth, parent ? parent.width - 48 : implicitWidth)
    implicitWidth: Math.max(280, Math.min(560, implicitContentWidth + leftPadding + rightPadding))
    implicitHeight: implicitHeaderHeight + implicitContentHeight + implicitFooterHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    header: Text {
        visible: control.title.length > 0
        text: control.title
        padding: 24
        bottomPadding: 0
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 24
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.9; to: 1; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }
}
