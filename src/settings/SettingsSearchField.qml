import QtQuick
import QtQuick.Controls
import Vorn.Settings
import Vorn.Look

// The sidebar's search field: keys reach onKey before the field's own
// editing keys, Enter submits and keeps the focus, ⌘F focuses it.
Rectangle {
    id: box

    property alias text: input.text
    readonly property bool focused: input.activeFocus
    property var onKey: null    // function(event) → handled
    signal submitted()
    signal edited(string text)

    function focusField() {
        input.forceActiveFocus(Qt.ShortcutFocusReason);
        input.selectAll();
    }
    function dropFocus() { input.focus = false }

    height: 36
    radius: 10
    color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, input.activeFocus ? 0.06 : 0.05)
    border.width: 1.5
    border.color: input.activeFocus ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.7) : "transparent"
    Behavior on color { ColorAnimation { duration: 180 } }
    Behavior on border.color { ColorAnimation { duration: 180 } }

    Text {
        id: glyph
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue8b6"
        color: Theme.onSurfaceVariant
        font.family: Theme.iconFontFamily
        font.pixelSize: 19
    }
    TextInput {
        id: input
        objectName: "settingsSearchInput"
        anchors.left: glyph.right
        anchors.leftMargin: 6
        anchors.right: trailing.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: Theme.onSurface
        selectionColor: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)
        selectedTextColor: Theme.onSurface
        cursorDelegate: Rectangle { width: 2; color: Theme.primary; visible: input.cursorVisible }
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
        onTextChanged: box.edited(text)
        Keys.onPressed: function(event) {
            if (typeof box.onKey === "function" && box.onKey(event))
                event.accepted = true;
        }
        Keys.onReturnPressed: { box.submitted(); input.forceActiveFocus() }
        Keys.onEnterPressed: { box.submitted(); input.forceActiveFocus() }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            text: "Поиск"
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(clear.width, cap.width)
        height: 24

        Text {
            id: clear
            objectName: "settingsSearchClear"
            anchors.centerIn: parent
            readonly property bool shown: input.text.length > 0
            opacity: shown ? 1 : 0
            scale: shown ? 1 : 0.6
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 160 } }
            Behavior on scale { NumberAnimation { duration: 160 } }
            text: "\ue5cd"
            color: Theme.onSurfaceVariant
            font.family: Theme.iconFontFamily
            font.pixelSize: 16
            MouseArea {
                id: clearMouse
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: input.text = ""
            }
            ToolTip.visible: clearMouse.containsMouse
            ToolTip.text: "Очистить"
        }
        KeyCapBadge {
            id: cap
            anchors.centerIn: parent
            label: "⌘F"
            readonly property bool shown: input.text.length === 0 && !input.activeFocus
            opacity: shown ? 1 : 0
            scale: shown ? 1 : 0.6
            Behavior on opacity { NumberAnimation { duration: 160 } }
            Behavior on scale { NumberAnimation { duration: 160 } }
        }
    }
}
