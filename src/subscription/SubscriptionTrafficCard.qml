import QtQuick
import Vorn.Look
import Vorn.Subscription

// The TV home's subscription card: the product word, the expiry and a
// traffic bar. It takes the values from the home; focusable on TV.
PressableCard {
    id: card
    objectName: "subscriptionTrafficCard"

    property var usedBytes
    property var totalBytes
    property var expiresAt
    property var onTap: null
    readonly property var view: SubscriptionText.trafficCard(usedBytes, totalBytes, expiresAt)

    radius: 28
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32
    onTapped: if (typeof card.onTap === "function") card.onTap()

    Rectangle {
        anchors.fill: parent
        radius: 28
        color: Theme.surfaceContainerHigh
        Column {
            id: column
            x: 22
            y: 16
            width: parent.width - 44
            spacing: 0
            Item {
                width: parent.width
                height: word.implicitHeight
                Text {
                    id: word
                    text: "vorn"
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.Black
                    font.letterSpacing: -0.6
                }
                Rectangle {
                    x: word.implicitWidth + 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 9
                    radius: 4.5
                    color: Theme.primary
                }
                // A summary with neither expiry nor traffic yet still says
                // what the card is, as the desktop's status card does.
                Text {
                    objectName: "trafficCardExpiry"
                    visible: text.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.view.expiryText.length > 0 ? card.view.expiryText : card.view.showsUsage ? "" : "подписка"
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                }
            }
            Item { visible: card.view.showsUsage; width: 1; height: 12 }
            Rectangle {
                visible: card.view.showsUsage
                width: parent.width
                height: 6
                radius: 3
                color: Theme.surfaceContainerHighest
                Rectangle {
                    width: parent.width * card.view.fraction
                    height: parent.height
                    radius: 3
                    color: Theme.primary
                }
            }
            Item { visible: card.view.showsUsage; width: 1; height: 8 }
            Text {
                visible: card.view.showsUsage
                text: card.view.usageText
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }
}
