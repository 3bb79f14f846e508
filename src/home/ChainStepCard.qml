import QtQuick
import Vorn.Look

// One end of the chain: the step's badge, its title and the chosen server,
// and at the end a chevron or the server's flag.
Item {
    id: root

    property string number
    property string title
    property string value
    property var location: null  // {name, countryCode, displayName, ...} or null
    property var onTap: null
    readonly property bool chosen: location !== null && location !== undefined
    readonly property var emphasized: [0.2, 0, 0, 1, 1, 1]

    implicitHeight: 76
    height: implicitHeight

    // Under the card, so that the card's press layer shows over it.
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: root.chosen ? Theme.secondaryContainer : Theme.surfaceContainerHigh
        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: root.emphasized } }
    }

    PressableCard {
        id: card
        anchors.fill: parent
        // Sized by the step, not by its content (which is laid out from the card).
        implicitWidth: 0
        implicitHeight: 0
        radius: root.chosen ? 32 : 28
        onTapped: if (typeof root.onTap === "function") root.onTap()
        Behavior on radius { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: root.emphasized } }

        Rectangle {
            id: badge
            x: 18
            y: (card.height - height) / 2
            width: 34
            height: 34
            radius: root.chosen ? 12 : 17
            color: root.chosen ? Theme.primary : Theme.surfaceContainerHighest
            Behavior on radius { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: root.emphasized } }
            Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: root.emphasized } }

            KeyedSwitcher {
                anchors.fill: parent
                key: root.chosen ? "check" : "number"
                duration: 350
                slideFraction: 0
                scaleFrom: 0
                delegate: Text {
                    property var value
                    text: value === "check" ? "\ue5ca" : root.number
                    color: value === "check" ? Theme.onPrimary : Theme.onSurfaceVariant
                    font.family: value === "check" ? Theme.iconFontFamily : Theme.fontFamily
                    font.pixelSize: value === "check" ? 20 : 16
                    font.weight: Font.Black
                }
            }
        }

        Column {
            x: badge.x + badge.width + 16
            width: trailing.x - x - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                elide: Text.ElideRight
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMedium.pixelSize > 0 ? Theme.titleMedium.pixelSize : 16
                font.weight: Font.ExtraBold
            }
            KeyedSwitcher {
                id: valueSwitch
                objectName: "stepValue"
                width: parent.width
                height: 20
                key: root.value
                duration: 350
                slideFraction: 0.4
                fillWidth: true
                inCurve: root.emphasized
                outCurve: root.emphasized
                delegate: Text {
                    property var value
                    property bool mayElide: true // the server's name
                    text: value
                    elide: Text.ElideRight
                    // On the chosen card's secondary container the variant
                    // colour reads below 4.5:1 in the dark theme.
                    color: root.chosen ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyMedium.pixelSize > 0 ? Theme.bodyMedium.pixelSize : 14
                }
            }
        }

        KeyedSwitcher {
            id: trailing
            width: 36
            height: 36
            x: card.width - width - 18
            y: (card.height - height) / 2
            key: root.chosen ? root.location.name : ""
            value: root.location
            duration: 550
            slideFraction: 0
            scaleFrom: 0
            fade: false
            elasticIn: true
            outCurve: [0, 0, 1, 1, 1, 1]
            delegate: Item {
                property var value
                width: 36
                height: 36
                implicitWidth: 36
                Text {
                    visible: !parent.value
                    anchors.centerIn: parent
                    text: "\ue5cc"
                    color: Theme.onSurfaceVariant
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 24
                    transform: Scale {
                        origin.x: 12
                        xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
                    }
                }
                FlagBadge {
                    visible: !!parent.value
                    size: 36
                    countryCode: parent.value ? parent.value.countryCode : ""
                    label: parent.value ? parent.value.displayName : ""
                }
            }
        }
    }
}
