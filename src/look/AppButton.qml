import QtQuick
import Vorn.Look
import QtQuick.Templates as T

// The pill button in its tones (a text button has no container). Without an action it shows its tone's
// disabled look. Its width comes from the parent; its height is set by the caller.
T.Button {
    id: control

    property var pressAction: null
    property bool autofocus: false
    property string label
    property string symbol // optional icon glyph of the symbols font
    property bool busy: false // a small progress ring in place of the icon
    property int tone: VornButtonTone.Filled
    // The label's size; the icon stays 2 px larger. TV takes the 1.5 type
    // scale, as it is read from across the room.
    property real labelSize: SharedControls.isTvMode ? 24 : 16

    readonly property bool available: typeof pressAction === "function"
    // Some platform themes turn hover off by default; the state layer and
    // the tooltips need it on every desktop.
    hoverEnabled: true
    readonly property color containerColor: {
        if (tone === VornButtonTone.Outlined || tone === VornButtonTone.Text)
            return "transparent";
        if (!available)
            return Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12);
        return tone === VornButtonTone.Filled ? Theme.primary : Theme.secondaryContainer;
    }
    readonly property color contentColor: {
        if (!available)
            return Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38);
        if (tone === VornButtonTone.Filled)
            return Theme.onPrimary;
        return tone === VornButtonTone.Tonal ? Theme.onSecondaryContainer : Theme.primary;
    }

    enabled: available
    focus: autofocus
    focusPolicy: Qt.StrongFocus
    implicitHeight: SharedControls.isTvMode ? 64 : 48
    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    leftPadding: tone === VornButtonTone.Text ? 12 : 18
    rightPadding: tone === VornButtonTone.Text ? 12 : 18
    topPadding: 0
    bottomPadding: 0
    font.family: Theme.fontFamily
    font.pixelSize: 16
    font.weight: Font.Bold

    onClicked: if (available) pressAction()
    Keys.onReturnPressed: if (available) pressAction()
    Keys.onEnterPressed: if (available) pressAction()

    background: Rectangle {
        id: shape
        radius: control.pressed ? 12 : Math.min(999, height / 2)
        color: control.containerColor
        border.width: control.tone === VornButtonTone.Outlined ? 1 : 0
        border.color: Theme.outlineVariant
        Behavior on radius { NumberAnimation { duration: 200 } }
        Behavior on color { ColorAnimation { duration: 200 } }

        // On TV the focus is where the remote acts: a ring just outside.
        Rectangle {
            objectName: "tvFocusRing"
            visible: SharedControls.isTvMode && control.activeFocus
            anchors.fill: parent
            anchors.margins: -5
            radius: parent.radius + 5
            color: "transparent"
            border.width: 3
            border.color: Theme.primary
            antialiasing: true
        }
        // State layer: hover, focus and press tint with the content colour.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.contentColor
            opacity: !control.available ? 0 : control.pressed ? 0.12 : (control.hovered || control.visualFocus) ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
    }

    contentItem: Item {
        // From the label's own width: the row's width follows the button's,
        // so a button sized to its implicit width would otherwise collapse.
        readonly property real leadWidth: glyph.visible ? glyph.implicitWidth + row.spacing
                                        : control.busy ? 18 + row.spacing : 0
        implicitWidth: leadWidth + label.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 8
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            ProgressRing {
                visible: control.busy
                size: 18
                color: control.contentColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: glyph
                visible: control.symbol.length > 0 && !control.busy
                text: control.symbol
                font.family: Theme.iconFontFamily
                font.pixelSize: control.labelSize + 2
                color: control.contentColor
                anchors.verticalCenter: parent.verticalCenter
            }
            FadingLabel {
                id: label
                text: control.label
                color: control.contentColor
                pixelSize: control.labelSize
                weight: Font.Bold
                height: control.availableHeight
                width: Math.min(implicitWidth, row.parent.width - row.parent.leadWidth)
            }
        }
    }
}
