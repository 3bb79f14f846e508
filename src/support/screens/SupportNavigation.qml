pragma Singleton
import QtQuick

// How other screens reach the support chat.
QtObject {
    // The navigator that holds the context: a shell's openPage, else the
    // nearest StackView. The context may be the navigator itself.
    function navigatorOf(context) {
        for (let item = context; item; item = item.parent) {
            if (typeof item.openPage === "function")
                return item
            if (item.depth !== undefined && typeof item.push === "function" && typeof item.pop === "function")
                return item
        }
        return null
    }

    // Pushes the chat for the subscription link as a full page; null when
    // the context has no navigator.
    function openSupportChat(context, controller, subscriptionUrl) {
        const navigator = navigatorOf(context)
        if (!navigator)
            return null
        if (typeof navigator.openPage === "function")
            return navigator.openPage(screenComponent(), { controller: controller, subscriptionUrl: subscriptionUrl,
                                                    embedded: true }, "Поддержка")
        return navigator.push(screenComponent(), { controller: controller, subscriptionUrl: subscriptionUrl,
                                            navigator: navigator })
    }

    // Made on first use: the page's own files import this module.
    property Component chatScreen: null
    function screenComponent() {
        if (!chatScreen)
            chatScreen = Qt.createComponent("qrc:/qt/qml/Vorn/Support/SupportChatScreen.qml")
        return chatScreen
    }
}
