import QtQuick
import Vorn.Look

// Shown instead of the step cards when fewer than two servers can be a
// chain's end.
Rectangle {
    id: root
    objectName: "chainServersNotice"

    width: parent ? parent.width : 0
    implicitHeight: row.implicitHeight + 32
    height: implicitHeight
    radius: 24
    color: Theme.surfaceContainerHigh

    Row {
        id: row
        x: 18
        y: 16
        width: parent.width - 36
        spacing: 14
        Text {
            id: icon
            text: "\ue88e"
            color: Theme.onSurfaceVariant
            font.family: Theme.iconFontFamily
            font.pixelSize: 24
        }
        Text {
            width: row.width - icon.width - row.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: "Для цепочки нужно хотя бы два обычных сервера: в подписке или среди своих прокси."
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize > 0 ? Theme.bodyMedium.pixelSize : 14
        }
    }
}
