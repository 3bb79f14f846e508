import QtQuick
import Vorn.Look
import Vorn.Subscription

// "осталось" and the traffic left; in the error colours below a tenth.
Rectangle {
    id: chip

    property real usedBytes: 0
    property real totalBytes: 0
    readonly property var view: SubscriptionText.trafficLeft(usedBytes, totalBytes)

    width: label.implicitWidth + 24
    height: label.implicitHeight + 10
    radius: height / 2
    color: view.low ? Theme.errorContainer : Theme.primaryContainer

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.view.text
        color: chip.view.low ? Theme.onErrorContainer : Theme.onPrimaryContainer
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
    }
}
