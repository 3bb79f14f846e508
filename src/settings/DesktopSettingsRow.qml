import QtQuick
import Vorn.Settings
import QtQuick.Layouts
import Vorn.Look

// A row of a settings card: a link row (chevron) or a switch row. A tap on
// the row runs it; a switch row flips its value.
Item {
    id: row

    property string kind: "link" // or "switch"
    property string key
    property string icon
    property string title
    property string subtitle
    property bool value: false
    // The card's first and last rows share its rounded corners.
    property bool first: false
    property bool last: false
    signal activated()
    signal toggled(bool value)

    readonly property bool isSwitch: kind === "switch"

    implicitHeight: Math.max(68, layout.implicitHeight + 24)
    activeFocusOnTab: true

    function run() {
        if (isSwitch)
            toggled(!value);
        else
            activated();
    }
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true;
            row.run();
        }
    }

    SettingsTileSurface {
        anchors.fill: parent
        inkColor: Theme.onSurface
        topLeftRadius: row.first ? 28 : 0
        topRightRadius: row.first ? 28 : 0
        bottomLeftRadius: row.last ? 28 : 0
        bottomRightRadius: row.last ? 28 : 0
        highlight: mouse.pressed ? 0.10 : mouse.containsMouse ? 0.05 : 0
        Behavior on highlight { NumberAnimation { duration: 150 } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
        visible: row.activeFocus && SharedControls.keyboardHighlight
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.run()
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 14

        DesktopSettingsIconBox {
            icon: row.icon
            fill: row.isSwitch && row.value ? Theme.primary : Theme.secondaryContainer
            iconColor: row.isSwitch && row.value ? Theme.onPrimary : Theme.onSecondaryContainer
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                color: Theme.onSurfaceVariant
                wrapMode: row.isSwitch ? Text.Wrap : Text.NoWrap
                maximumLineCount: row.isSwitch ? 2 : 1
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
        Text {
            visible: !row.isSwitch
            text: "\ue5cc"
            color: Theme.onSurfaceVariant
            font.family: Theme.iconFontFamily
            font.pixelSize: 24
        }
        VornSwitch {
            objectName: "rowSwitch"
            visible: row.isSwitch
            checkable: false
            checked: row.value
            focusPolicy: Qt.NoFocus
            onClicked: row.toggled(!row.value)
        }
    }
}
