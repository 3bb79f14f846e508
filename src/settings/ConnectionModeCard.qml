import QtQuick
import Vorn.Settings
import QtQuick.Layouts
import Vorn.Look

// One of the two connection modes, selectable.
Rectangle {
    id: card

    property string icon
    property string title
    property string description
    property bool selected: false
    property string badge
    property string note
    signal tapped()

    readonly property var curve: [0.2, 0, 0, 1, 1, 1]
    implicitHeight: content.implicitHeight + 40
    radius: 28
    border.width: 2
    border.color: selected ? Theme.primary
                           : Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)
    color: selected ? Qt.rgba(Theme.primaryContainer.r, Theme.primaryContainer.g, Theme.primaryContainer.b, 0.55)
                    : Theme.surfaceContainer
    Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: card.curve } }
    Behavior on border.color { ColorAnimation { duration: 350 } }
    activeFocusOnTab: true
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true;
            card.tapped();
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Theme.onSurface
        opacity: mouse.pressed ? 0.10 : mouse.containsMouse ? 0.04 : 0
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: parent.radius + 4
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
        visible: card.activeFocus && SharedControls.keyboardHighlight
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            DesktopSettingsIconBox {
                icon: card.icon
                fill: card.selected ? Theme.primary : Theme.secondaryContainer
                iconColor: card.selected ? Theme.onPrimary : Theme.onSecondaryContainer
            }
            Text {
                text: card.title
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.ExtraBold
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "modeBadge"
                visible: card.badge.length > 0 && !card.selected
                Layout.preferredHeight: 24
                Layout.preferredWidth: badgeText.implicitWidth + 20
                radius: 12
                color: Theme.tertiaryContainer
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.badge
                    color: Theme.onTertiaryContainer
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "modeCheck"
                visible: card.selected
                text: "\ue86c"
                color: Theme.primary
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
            }
        }
        Text {
            Layout.topMargin: 12
            Layout.fillWidth: true
            text: card.description
            wrapMode: Text.Wrap
            lineHeight: 1.4
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        RowLayout {
            visible: card.note.length > 0
            Layout.topMargin: 10
            spacing: 6
            Text {
                text: "\ue897"
                color: Theme.onSurfaceVariant
                font.family: Theme.iconFontFamily
                font.pixelSize: 16
            }
            Text {
                text: card.note
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
