import QtQuick
import Vorn.Look

// Placeholder of the subscription page.
PlaceholderPage {
    objectName: "subscriptionPagePlaceholder"
    property var controller
    heading: "Подписка"
    symbol: "\uf20b"
    note: "Страница подписки (заглушка)"
}
