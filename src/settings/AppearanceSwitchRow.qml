import QtQuick
import QtQuick.Layouts
import Vorn.Look

// A switch row of "Внешний вид": icon on a circle, title and subtitle, the
// switch. A tap on the row or the switch plays the tap haptic and asks for
// the other value.
Item {
    id: row

    property string icon
    property string title
    property string subtitle
    property bool value: false
    property bool shown: true
    // TV is read from across the room: the same layout with larger type.
    readonly property real ts: SharedControls.isTvMode ? 1.5 : 1
    signal toggled(bool value)

    function flip() {
        Haptics.hapticTap();
        row.toggled(!row.value);
    }

    implicitHeight: layout.implicitHeight + 28

    TapHandler { onTapped: row.flip() }

    RowLayout {
        id: layout
        x: 16
        y: 14
        width: row.width - 32
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 40 * row.ts
            Layout.preferredHeight: 40 * row.ts
            radius: 20 * row.ts
            color: Theme.secondaryContainer
            Text {
                anchors.centerIn: parent
                text: row.icon
                color: Theme.onSecondaryContainer
                font.family: Theme.iconFontFamily
                font.pixelSize: 20 * row.ts
            }
        }
        Item { Layout.preferredWidth: 18 }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMedium.pixelSize * row.ts
                font.weight: Font.Medium
            }
            Text {
                objectName: "switchRowSubtitle"
                visible: row.subtitle.length > 0
                width: parent.width
                text: row.subtitle
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySmall.pixelSize * row.ts
            }
        }
        Item { Layout.preferredWidth: 12 }
        VornSwitch {
            objectName: "rowSwitch"
            checkable: false
            checked: row.value
            onClicked: row.flip()
        }
    }
}
