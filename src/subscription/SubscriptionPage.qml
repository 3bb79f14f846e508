import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Subscription

// The user's subscription: whether it is active and for how long, its
// traffic, locations and last refresh, the service's announcement and the
// actions; an empty state that leads to the add flow without one.
Item {
    id: page
    objectName: "subscriptionPage"

    property var controller
    // The host's add callback; by default the add flow over this page.
    property var onAddSubscription: null
    property var openSupportChat: null

    function addSubscription() {
        if (typeof onAddSubscription === "function")
            onAddSubscription()
        else
            flow.start()
    }

    SubscriptionState {
        id: sub
        controller: page.controller
    }
    AddSubscriptionFlow {
        id: flow
        anchors.fill: parent
        controller: page.controller
    }

    LoadingIndicator {
        visible: sub.loading
        anchors.centerIn: parent
        size: 40
        morphing: false
    }

    Flickable {
        id: scroll
        visible: !sub.loading
        anchors.fill: parent
        contentHeight: list.height + 60
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: list
            x: 20
            y: 28
            width: scroll.width - 40

            StaggeredEntrance {
                index: 0
                width: parent.width
                height: header.height
                PageHeader { id: header; width: parent.width }
            }
            Item { width: 1; height: 20 }
            StaggeredEntrance {
                visible: !sub.hasSummary
                index: 1
                width: parent.width
                height: visible ? empty.height : 0
                EmptyState { id: empty; width: parent.width }
            }
            Loader {
                width: parent.width
                active: sub.hasSummary
                sourceComponent: Column {
                    width: list.width
                    StaggeredEntrance { index: 1; width: parent.width; height: expiry.height; ExpiryCard { id: expiry; width: parent.width } }
                    Item { width: 1; height: 12 }
                    StaggeredEntrance { index: 2; width: parent.width; height: usage.height; UsageCard { id: usage; width: parent.width } }
                    Item { width: 1; height: 12 }
                    StaggeredEntrance { index: 3; width: parent.width; height: meta.height; MetaRow { id: meta; width: parent.width } }
                    Item { visible: sub.announcement.length > 0; width: 1; height: 12 }
                    StaggeredEntrance {
                        visible: sub.announcement.length > 0
                        index: 4
                        width: parent.width
                        height: visible ? announcement.height : 0
                        AnnouncementCard { id: announcement; width: parent.width; text: sub.announcement }
                    }
                    Item { width: 1; height: 20 }
                    StaggeredEntrance {
                        index: 5
                        width: parent.width
                        height: actions.height
                        SubscriptionActions {
                            id: actions
                            width: parent.width
                            controller: page.controller
                            expired: sub.expired
                            url: sub.url
                            openSupportChat: page.openSupportChat
                        }
                    }
                }
            }
        }
    }

    ChangeLinkDialog {
        id: changeLink
        parent: T.Overlay.overlay
        controller: page.controller
        url: sub.url
        onSaved: ToastHost.showSnackBar("Ссылка подписки изменена")
    }

    VornDialog {
        id: confirmRemove
        objectName: "removeDialog"
        parent: T.Overlay.overlay
        title: "Удалить подписку?"
        contentItem: Column {
            spacing: 16
            width: 380
            Text {
                text: "\ue16f"
                font.family: Theme.iconFontFamily
                font.pixelSize: 28
                color: Theme.secondary
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Локации пропадут из приложения. Саму подписку vorn это не отменяет — её можно добавить снова."
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppButton { height: 44; tone: VornButtonTone.Outlined; label: "Отмена"; pressAction: function() { confirmRemove.close() } }
                AppButton { height: 44; tone: VornButtonTone.Tonal; label: "Удалить"; pressAction: function() { confirmRemove.close(); sub.remove() } }
            }
        }
    }

    T.Popup {
        id: menu
        objectName: "subscriptionMenu"
        padding: 0
        width: 240
        height: 112
        background: Rectangle { radius: 12; color: Theme.surfaceContainer; border.color: Theme.outlineVariant }
        contentItem: Column {
            y: 8
            MenuEntry { icon: "\uf097"; label: "Изменить ссылку"; onChosen: { menu.close(); changeLink.open() } }
            MenuEntry { icon: "\ue16f"; label: "Удалить подписку"; onChosen: { menu.close(); confirmRemove.open() } }
        }
    }

    component MenuEntry: Item {
        id: entry
        property string icon
        property string label
        signal chosen()
        width: 240
        height: 48
        Rectangle { anchors.fill: parent; color: Theme.onSurface; opacity: hover.hovered ? 0.08 : 0 }
        Row {
            x: 16
            spacing: 12
            anchors.verticalCenter: parent.verticalCenter
            Text { text: entry.icon; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.onSurfaceVariant }
            Text { text: entry.label; font.family: Theme.fontFamily; font.pixelSize: 15; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: { Haptics.hapticTap(); entry.chosen() } }
    }

    component PageHeader: Item {
        height: title.implicitHeight
        Text {
            id: title
            text: "Подписка"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 32
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.8
        }
        Rectangle {
            x: title.implicitWidth + 6
            y: title.baselineOffset - 9
            width: 9
            height: 9
            radius: 4.5
            color: Theme.primary
        }
        Item {
            id: menuButton
            objectName: "subscriptionMenuButton"
            visible: sub.hasSummary
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            Text { anchors.centerIn: parent; text: "\ue5d4"; font.family: Theme.iconFontFamily; font.pixelSize: 24; color: Theme.onSurfaceVariant }
            TapHandler {
                onTapped: {
                    const at = menuButton.mapToItem(page, 0, menuButton.height)
                    menu.parent = page
                    menu.x = Math.max(0, at.x + menuButton.width - menu.width)
                    menu.y = at.y
                    menu.open()
                }
            }
        }
    }

    component PageCard: Rectangle {
        default property alias content: inner.data
        height: inner.childrenRect.height + 40
        radius: 28
        color: Theme.surfaceContainerLow
        Item { id: inner; x: 20; y: 20; width: parent.width - 40; height: childrenRect.height }
    }

    component Badge: Rectangle {
        property alias text: label.text
        property color textColor: Theme.onPrimary
        width: label.implicitWidth + 20
        height: label.implicitHeight + 8
        radius: height / 2
        Text { id: label; anchors.centerIn: parent; color: parent.textColor; font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.Bold }
    }

    component ExpiryCard: Rectangle {
        id: card
        readonly property color warning: "#FFB020"
        // White reads at 1.8:1 on the amber; a deep tone of its hue reads.
        readonly property color warningInk: "#3F2A00"
        readonly property color content: sub.expiryState === "expired" ? Theme.onErrorContainer
            : sub.expiryState === "soon" ? Theme.onSurface : Theme.onPrimaryContainer
        property real shown: 0
        height: expiryColumn.implicitHeight + 40
        radius: 32
        color: sub.expiryState === "expired" ? Theme.errorContainer
            : sub.expiryState === "soon" ? Qt.tint(Theme.surfaceContainerLow, Qt.rgba(warning.r, warning.g, warning.b, 0.2))
            : Theme.primaryContainer
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] } }
        Component.onCompleted: shown = Math.max(0, sub.expiryCount)
        Connections { target: sub; function onChanged() { card.shown = Math.max(0, sub.expiryCount) } }
        Behavior on shown { NumberAnimation { duration: 900; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1, 1, 1] } }

        Column {
            id: expiryColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 14
            Item {
                width: parent.width
                height: badge.height
                Badge {
                    id: badge
                    objectName: "expiryBadge"
                    text: sub.badgeText
                    color: sub.expiryState === "expired" ? Theme.error : sub.expiryState === "soon" ? card.warning : Theme.primary
                    textColor: sub.expiryState === "expired" ? Theme.onError : sub.expiryState === "soon" ? card.warningInk : Theme.onPrimary
                }
                Text {
                    visible: sub.expiryKnown
                    anchors.right: parent.right
                    anchors.left: badge.right
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    text: sub.expiryDateText
                    color: card.content
                    opacity: 0.75
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
            Text {
                visible: sub.expiryState === "expired"
                text: "Подписка закончилась"
                color: card.content
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.ExtraBold
                font.letterSpacing: -0.4
            }
            Row {
                visible: sub.expiryState !== "expired" && !sub.expiryKnown
                spacing: 12
                Text { text: "\uea0b"; font.family: Theme.iconFontFamily; font.pixelSize: 40; color: badge.color }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Без срока"
                    color: card.content
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -0.4
                }
            }
            Row {
                visible: sub.expiryCount >= 0
                spacing: 10
                scale: Math.min(1, expiryColumn.width / Math.max(1, implicitWidth))
                transformOrigin: Item.Left
                Text {
                    id: number
                    objectName: "expiryNumber"
                    text: Math.round(card.shown)
                    color: card.content
                    font.family: Theme.fontFamily
                    font.pixelSize: 72
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -3
                    lineHeight: 1.0
                }
                Text {
                    y: number.baselineOffset - baselineOffset
                    text: sub.expiryUnitVerb
                    color: card.content
                    opacity: 0.85
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    font.letterSpacing: -0.2
                }
            }
        }
    }

    component UsageCard: PageCard {
        id: usageCard
        property real fill: 0
        Component.onCompleted: fill = Math.max(0, sub.usageFraction)
        Behavior on fill { NumberAnimation { duration: 1000; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1, 1, 1] } }
        Connections { target: sub; function onChanged() { usageCard.fill = Math.max(0, sub.usageFraction) } }
        Column {
            width: parent.width
            spacing: 14
            Item {
                width: parent.width
                height: 40
                Rectangle {
                    id: iconBadge
                    width: 40
                    height: 40
                    radius: 12
                    color: Theme.secondaryContainer
                    Text { anchors.centerIn: parent; text: "\ueff2"; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: Theme.onSecondaryContainer }
                }
                Text {
                    anchors.left: iconBadge.right
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Трафик"
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
                Badge {
                    visible: sub.unlimited
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "безлимит"
                    color: Theme.primary
                }
                Text {
                    visible: !sub.unlimited
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: sub.usagePercentText
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                }
            }
            Row {
                objectName: "usageText"
                width: parent.width
                Text {
                    id: usedAmount
                    text: sub.usedText
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: Font.ExtraBold
                }
                Text {
                    y: usedAmount.baselineOffset - baselineOffset
                    text: sub.usageRestText
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                }
            }
            Rectangle {
                visible: !sub.unlimited
                width: parent.width
                height: 10
                radius: 5
                color: Theme.surfaceContainerHighest
                Rectangle {
                    width: parent.width * usageCard.fill
                    height: parent.height
                    radius: 5
                    color: sub.usageBarError ? Theme.error : Theme.primary
                }
            }
        }
    }

    component MetaRow: Flow {
        spacing: 8
        MetaChip { icon: "\ue80b"; text: sub.locationsText }
        MetaChip { visible: sub.updatedText.length > 0; icon: "\ue627"; text: sub.updatedText }
    }

    component MetaChip: Rectangle {
        property string icon
        property string text
        width: chipRow.implicitWidth + 24
        height: 36
        radius: 18
        color: Theme.surfaceContainerHigh
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 8
            Text { text: parent.parent.icon; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            Text { text: parent.parent.text; font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    component AnnouncementCard: Rectangle {
        property alias text: message.text
        height: Math.max(icon.implicitHeight, message.implicitHeight) + 32
        radius: 28
        color: Theme.secondaryContainer
        Text { id: icon; x: 16; y: 16; text: "\uef49"; font.family: Theme.iconFontFamily; font.pixelSize: 24; color: Theme.onSecondaryContainer }
        Text {
            id: message
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 16
            wrapMode: Text.Wrap
            color: Theme.onSecondaryContainer
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
    }

    component EmptyState: Column {
        spacing: 16
        PageCard {
            width: parent.width
            Column {
                width: parent.width
                spacing: 0
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 72
                    height: 72
                    radius: 28
                    color: Theme.primaryContainer
                    Text { anchors.centerIn: parent; text: "\ue0da"; font.family: Theme.iconFontFamily; font.pixelSize: 34; color: Theme.onPrimaryContainer }
                }
                Item { width: 1; height: 16 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Подписки пока нет"
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.ExtraBold
                }
                Item { width: 1; height: 6 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Подключи подписку vorn — локации появятся на главной."
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                }
            }
        }
        AddSubscriptionTile {
            objectName: "emptyAddTile"
            width: parent.width
            icon: "\ue178"
            title: "Добавить подписку"
            subtitle: "Через Telegram — в пару нажатий"
            onTap: function() { page.addSubscription() }
        }
    }
}
