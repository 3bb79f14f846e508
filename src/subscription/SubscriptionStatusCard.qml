import QtQuick
import Vorn.Look
import Vorn.Subscription

// The desktop home's subscription card: time left, the expiry date, the
// traffic left and a refresh button. Shown only while a summary exists.
Rectangle {
    id: card
    objectName: "subscriptionStatusCard"

    property var controller
    property var onTap: null

    implicitWidth: 360
    implicitHeight: Math.max(texts.implicitHeight, 40) + 32
    radius: 28
    color: Theme.surfaceContainerHigh

    SubscriptionState {
        id: sub
        controller: card.controller
    }

    TapHandler {
        onTapped: if (typeof card.onTap === "function") card.onTap()
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 20
        y: 16
        anchors.right: chip.visible ? chip.left : refresh.left
        anchors.rightMargin: 8
        spacing: 2
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: sub.statusTitle
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.4
        }
        Text {
            visible: sub.statusDateLine.length > 0
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: sub.statusDateLine
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    TrafficLeftChip {
        id: chip
        visible: sub.showsChip
        anchors.right: refresh.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        usedBytes: sub.usedBytes === undefined ? 0 : sub.usedBytes
        totalBytes: sub.totalBytes === undefined ? 0 : sub.totalBytes
    }

    Item {
        id: refresh
        objectName: "statusRefresh"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        ToolTipText { text: "Обновить подписку"; shown: hover.hovered }
        Text {
            visible: !sub.refreshing
            anchors.centerIn: parent
            text: "\ue5d5"
            font.family: Theme.iconFontFamily
            font.pixelSize: 22
            color: Theme.onSurfaceVariant
        }
        LoadingIndicator {
            visible: sub.refreshing
            anchors.centerIn: parent
            size: 18
            morphing: false
        }
        HoverHandler { id: hover }
        TapHandler {
            enabled: !sub.refreshing
            onTapped: sub.refresh()
        }
    }

    component ToolTipText: Rectangle {
        property alias text: tip.text
        property bool shown: false
        visible: shown
        z: 10
        y: -height - 4
        anchors.horizontalCenter: parent.horizontalCenter
        width: tip.implicitWidth + 16
        height: tip.implicitHeight + 8
        radius: 6
        color: Theme.inverseSurface
        Text { id: tip; anchors.centerIn: parent; color: Theme.onInverseSurface; font.family: Theme.fontFamily; font.pixelSize: 12 }
    }
}
