import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Measure

// One service of a card in the all-locations view: a pill with the service
// icon, the name and the state's icon, tinted by the state once there is a
// result; the tooltip names the state.
Rectangle {
    id: chip
    objectName: "verdictChip_" + service.id

    // A row of ServicesCheckScreenState's card.
    property var service: ({})
    readonly property alias stateColour: stateIcon.look

    implicitHeight: 28
    implicitWidth: content.implicitWidth + 16
    radius: 14
    color: service.state === "checking" || service.state === "unchecked"
        ? Theme.surfaceContainerHigh : Qt.rgba(stateIcon.look.r, stateIcon.look.g, stateIcon.look.b, 0.14)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        ServiceIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 16
            service: chip.service
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.service.name
            font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        ServiceStateIcon {
            id: stateIcon
            anchors.verticalCenter: parent.verticalCenter
            row: chip.service
            size: 15
        }
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: service.name + ": " + service.text
    HoverHandler { id: hover }
}
