import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home

// Every location in a scrolling list: filtered by the query, pinned first,
// updated row by row. The first rows glide in while the list is young.
Item {
    id: root
    objectName: "desktopLocationList"

    property var controller
    property string query
    // function(name): the home page's selection.
    property var onSelect: null
    readonly property alias model: listModel
    readonly property alias view: view

    DesktopLocationListModel {
        id: listModel
        controller: root.controller
        query: root.query
    }

    ListView {
        id: view
        anchors.fill: parent
        visible: listModel.count > 0
        model: listModel
        spacing: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: false
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Loader {
            id: slot
            required property int index
            required property string name
            required property string displayName
            required property string countryCode
            required property string chip
            required property bool selected
            required property bool pinned
            required property bool measuring
            required property var ping
            readonly property int entranceDelay: listModel.entranceDelay(index)

            width: ListView.view.width
            height: 60
            sourceComponent: entranceDelay >= 0 ? enteringRow : plainRow

            Component {
                id: plainRow
                DesktopLocationRow {
                    name: slot.name
                    displayName: slot.displayName
                    countryCode: slot.countryCode
                    chip: slot.chip
                    selected: slot.selected
                    pinned: slot.pinned
                    measuring: slot.measuring
                    ping: slot.ping
                    greyscale: listModel.greyscale
                    onTapped: if (typeof root.onSelect === "function") root.onSelect(slot.name)
                    onMenuRequested: HomeActions.showLocationActions(this, root.controller, slot.name)
                }
            }
            Component {
                id: enteringRow
                EntranceAnimation {
                    delay: slot.entranceDelay
                    Loader { width: slot.width; height: slot.height; sourceComponent: plainRow }
                }
            }
        }
    }

    Text {
        objectName: "emptyText"
        visible: listModel.count === 0
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: listModel.emptyText
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: Theme.titleMedium.pixelSize
        font.weight: Font.Medium
    }
}
