import QtQuick
import Vorn.Look
import Vorn.Subscription

// The pairing panel in its sheet form: it closes the sheet with the link.
TelegramPairingPanel {
    objectName: "pairingSheet"
    desktop: false
}
