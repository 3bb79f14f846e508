import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home

// The sheet that picks one end of a chain: its title and hint, then one
// tile per server that may be this end. A tile closes the sheet with its name.
Item {
    id: root
    objectName: "chainServerPicker"

    property var sheet: null
    property string title
    property string subtitle
    property var servers: null      // rows: name, displayName, country, protocol, selected
    property string selected
    property var builder: null

    readonly property real windowHeight: Window.window ? Window.window.height : 915
    implicitHeight: head.height + 12 + windowHeight * 0.6

    function tileMs(index) { return builder ? builder.pickerTileMs(index) : 320 }

    Column {
        id: head
        x: 20
        width: parent.width - 40
        spacing: 6
        Text {
            objectName: "pickerTitle"
            width: parent.width
            text: root.title
            elide: Text.ElideRight
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleLarge.pixelSize > 0 ? Theme.titleLarge.pixelSize : 22
            font.weight: Font.ExtraBold
        }
        Text {
            width: parent.width
            text: root.subtitle
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize > 0 ? Theme.bodyMedium.pixelSize : 14
        }
    }

    ListView {
        id: list
        objectName: "pickerList"
        anchors.top: head.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        model: root.servers
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: tile
            objectName: "pickerTile_" + model.name
            required property int index
            required property var model
            readonly property bool isSelected: model.name === root.selected
            property real enter: 0
            width: list.width
            height: 68

            NumberAnimation on enter {
                from: 0; to: 1; duration: root.tileMs(tile.index)
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
            }

            // Under the card, so that the card's press layer shows over it.
            Rectangle {
                width: parent.width
                height: parent.height
                radius: 20
                opacity: tile.enter
                transform: Translate { y: (1 - tile.enter) * 24 }
                color: tile.isSelected ? Theme.secondaryContainer : Theme.surfaceContainerHigh
            }
            PressableCard {
                width: parent.width
                height: parent.height
                implicitWidth: 0
                implicitHeight: 0
                radius: 20
                opacity: tile.enter
                transform: Translate { y: (1 - tile.enter) * 24 }
                onTapped: {
                    if (root.sheet)
                        root.sheet.close(tile.model.name)
                }
                FlagBadge {
                    id: flag
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    size: 40
                    countryCode: tile.model.country
                    label: tile.model.displayName
                }
                Column {
                    x: flag.x + flag.width + 14
                    width: parent.width - x - (tile.isSelected ? 52 : 16)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        text: tile.model.displayName
                        elide: Text.ElideRight
                        color: tile.isSelected ? Theme.onSecondaryContainer : Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Text {
                        visible: text.length > 0
                        width: parent.width
                        text: tile.model.protocol
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySmall.pixelSize > 0 ? Theme.bodySmall.pixelSize : 12
                    }
                }
                Text {
                    visible: tile.isSelected
                    x: parent.width - width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue86c"
                    color: Theme.primary
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 24
                }
            }
        }
    }
}
