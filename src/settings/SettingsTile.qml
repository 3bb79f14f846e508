import QtQuick
import QtQuick.Layouts
import Vorn.Look
import Vorn.Settings

// A settings row: badge (or an inactive badge of the icon), title and
// subtitle, then the trailing control or a chevron. The whole row taps.
SettingsPressArea {
    id: tile

    property string icon // a glyph of the symbols font
    property Item badge: null
    // A badge that only shows the tile's icon; a tile without an icon then
    // shows no empty badge.
    property bool badgeShowsIcon: false
    property string title
    property string subtitle
    // The subtitle's cap; a tile whose subtitle explains a setting in full
    // raises it.
    property int subtitleLines: 4
    property Item trailing: null
    // false leaves the tile out of its group (and hides it).
    property bool shown: true

    visible: shown
    implicitWidth: row.implicitWidth + 32
    implicitHeight: Math.max(56, row.implicitHeight + 28)

    onBadgeChanged: if (badge) badge.parent = leading
    onTrailingChanged: if (trailing) trailing.parent = trailingSlot

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        Item {
            id: leading
            objectName: "tileLeading"
            visible: tile.icon.length > 0 || (tile.badge !== null && !tile.badgeShowsIcon)
            Layout.preferredWidth: tile.badge ? tile.badge.width : defaultBadge.width
            Layout.preferredHeight: tile.badge ? tile.badge.height : defaultBadge.height
            Layout.rightMargin: 18

            SettingsIconBadge {
                id: defaultBadge
                visible: tile.badge === null
                icon: tile.icon
                active: false
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: tile.title
                color: Theme.onSurface
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            Text {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: tile.subtitleLines
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }

        Item {
            id: trailingSlot
            objectName: "tileTrailing"
            Layout.leftMargin: 12
            Layout.preferredWidth: tile.trailing ? tile.trailing.implicitWidth : chevron.implicitWidth
            Layout.preferredHeight: tile.trailing ? tile.trailing.implicitHeight : chevron.implicitHeight
            Text {
                id: chevron
                objectName: "tileChevron"
                visible: tile.trailing === null
                anchors.centerIn: parent
                text: "\ue5cc"
                color: Theme.onSurfaceVariant
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
            }
        }
    }
}
