import QtQuick
import Vorn.Settings
import Vorn.Look

// The body of a section card from its blocks (group titles, cards of rows,
// the two mode cards, a note, a gap, the updates card).
Column {
    id: body

    property var blocks: []
    property var screens: null // SettingsScreens: the updates card
    signal activated(string key)
    signal toggled(string key, bool value)

    width: parent ? parent.width : implicitWidth

    Repeater {
        model: body.blocks
        Loader {
            required property var modelData
            width: body.width
            sourceComponent: {
                switch (modelData.kind) {
                case "groupTitle": return groupTitle;
                case "card": return card;
                case "modeCards": return modeCards;
                case "note": return note;
                case "gap": return gap;
                case "updates": return updates;
                }
                return null;
            }
            property var block: modelData
        }
    }

    Component {
        id: groupTitle
        DesktopSettingsGroupTitle { text: parent.block.text }
    }
    Component {
        id: card
        DesktopSettingsCard {
            rows: parent.block.rows
            onActivated: function(key) { body.activated(key) }
            onToggled: function(key, value) { body.toggled(key, value) }
        }
    }
    Component {
        id: modeCards
        Row {
            id: modes
            readonly property var cards: parent.block.cards
            spacing: 14
            readonly property real cardHeight: Math.max(tun.implicitHeight, proxy.implicitHeight)
            ConnectionModeCard {
                id: tun
                objectName: "modeCard_tun"
                width: (modes.width - modes.spacing) / 2
                height: modes.cardHeight
                icon: modes.cards[0].icon; title: modes.cards[0].title; description: modes.cards[0].description
                badge: modes.cards[0].badge; note: modes.cards[0].note; selected: modes.cards[0].selected
                onTapped: body.activated(modes.cards[0].key)
            }
            ConnectionModeCard {
                id: proxy
                objectName: "modeCard_proxy"
                width: (modes.width - modes.spacing) / 2
                height: modes.cardHeight
                icon: modes.cards[1].icon; title: modes.cards[1].title; description: modes.cards[1].description
                badge: modes.cards[1].badge; note: modes.cards[1].note; selected: modes.cards[1].selected
                onTapped: body.activated(modes.cards[1].key)
            }
        }
    }
    Component {
        id: note
        Text {
            objectName: "sectionNote"
            text: parent.block.text
            wrapMode: Text.Wrap
            leftPadding: 8
            rightPadding: 8
            topPadding: 10
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
    Component {
        id: gap
        Item { height: parent.block.height }
    }
    Component {
        id: updates
        // The updates card lives with the updates; it shows once it is there.
        Loader {
            objectName: "updatesCard"
            readonly property string url: body.screens ? body.screens.urlOf("updatesCard") : ""
            active: url.length > 0
            width: parent ? parent.width : 0
            Component.onCompleted: if (active) setSource(url, body.screens.propertiesOf("updatesCard", {}))
        }
    }
}
