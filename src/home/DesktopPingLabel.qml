import QtQuick
import Vorn.Look
import Vorn.Home

// A row's latency: "—" when never measured, "нет ответа", or "N мс" after a
// coloured dot.
Row {
    id: label

    property var ping: undefined // undefined: never measured; negative: no answer
    property bool selected: false
    property bool greyscale: false
    readonly property color dotColor: DesktopListLook.pingDotColor(ping, greyscale, Theme.error, Theme.onSurface,
                                                                   Theme.onSurfaceVariant)

    spacing: 6

    Rectangle {
        visible: label.ping !== undefined && label.ping !== null
        width: 7
        height: 7
        radius: 3.5
        color: label.dotColor
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "rowPing"
        text: DesktopListLook.pingText(label.ping)
        color: label.selected ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodyMedium.pixelSize
        font.weight: Font.DemiBold
        anchors.verticalCenter: parent.verticalCenter
    }
}
