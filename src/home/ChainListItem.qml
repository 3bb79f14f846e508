import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vorn.Look

// One saved chain: flag, name, "2 сервера подряд" and a delete button. A
// new chain springs in and flashes; a chain being deleted folds away.
Item {
    id: root

    property string chainName
    property string displayName
    property string countryCode
    property bool highlighted: false
    property bool deleting: false
    property var onDelete: null
    property real enter: 0
    readonly property real fullHeight: 72

    width: parent ? parent.width : 0
    height: deleting ? 0 : fullHeight + 8
    clip: deleting || collapse.running
    Behavior on height {
        NumberAnimation { id: collapse; duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.3, 0, 0.8, 0.15, 1, 1] }
    }

    NumberAnimation {
        id: entrance
        target: root; property: "enter"; from: 0; to: 1
        duration: root.highlighted ? 750 : 450
        easing.type: root.highlighted ? Easing.OutElastic : Easing.BezierSpline
        easing.period: 0.4
        easing.amplitude: 1.0
        easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    }
    ColorAnimation {
        id: flash
        target: card; property: "color"; to: Theme.surfaceContainerLow; duration: 2200
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]
    }
    Component.onCompleted: {
        card.color = root.highlighted ? Theme.primaryContainer : Theme.surfaceContainerLow
        entrance.start()
        if (root.highlighted)
            flash.start()
    }
    // The colour follows the theme once the flash is over.
    Connections {
        target: Theme
        function onChanged() { if (!flash.running) card.color = Theme.surfaceContainerLow }
    }

    Rectangle {
        id: card
        objectName: "chainCard"
        width: parent.width
        height: root.fullHeight
        radius: 24
        opacity: Math.max(0, Math.min(1, root.enter))
        transform: Translate { x: (1 - root.enter) * 40 }

        FlagBadge {
            id: flag
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 40
            countryCode: root.countryCode
            label: root.displayName
        }
        Column {
            x: flag.x + flag.width + 14
            width: remove.x - x - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "chainTitle"
                property bool mayElide: true // made of the servers' names
                width: parent.width
                text: root.displayName
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: "2 сервера подряд"
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.pixelSize > 0 ? Theme.bodyMedium.pixelSize : 14
            }
        }
        T.AbstractButton {
            id: remove
            objectName: "deleteChain"
            x: parent.width - width - 10
            anchors.verticalCenter: parent.verticalCenter
            width: 44; height: 44
            enabled: !root.deleting
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: "Удалить"
            onClicked: if (typeof root.onDelete === "function") root.onDelete()
            background: Rectangle {
                radius: 22
                color: Theme.onSurfaceVariant
                opacity: !remove.enabled ? 0 : remove.pressed ? 0.12 : (remove.hovered || remove.visualFocus) ? 0.08 : 0
            }
            contentItem: Text {
                text: "\ue872"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.onSurfaceVariant
                opacity: remove.enabled ? 1 : 0.38
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
            }
        }
    }
}
