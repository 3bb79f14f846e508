import QtQuick
import Vorn.Look
import Vorn.Measure

// One service of the one-location card: state icon, service icon, name in
// a 110 wide box, and the state's text.
Item {
    id: row
    objectName: "verdictRow_" + service.id

    // A row of ServicesCheckScreenState's card.
    property var service: ({})

    implicitHeight: 30

    ServiceStateIcon {
        id: stateIcon
        anchors.verticalCenter: parent.verticalCenter
        row: row.service
        size: 20
    }
    ServiceIcon {
        id: icon
        anchors.left: stateIcon.right; anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 18
        service: row.service
    }
    Text {
        id: name
        anchors.left: icon.right; anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 110; elide: Text.ElideRight
        text: row.service.name
        font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
        color: Theme.onSurface
    }
    Text {
        anchors.left: name.right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: row.service.text
        font.family: Theme.fontFamily; font.pixelSize: 14
        color: row.service.state === "works" ? Theme.onSurfaceVariant : Theme.textTone(stateIcon.look)
    }
}
