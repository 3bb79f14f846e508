import QtQuick
import Vorn.Look

// The option card of the add sheet, the phone prompt and the empty page:
// an icon box, a title and subtitle, and an arrow. Pressed, the card shrinks
// a little and the icon's circle becomes a rounded square.
Item {
    id: tile

    property string icon
    property string title
    property string subtitle
    property var onTap: null
    readonly property bool pressed: tap.pressed
    readonly property var curve: [0.2, 0, 0, 1, 1, 1]

    implicitWidth: 320
    implicitHeight: card.height

    Rectangle {
        id: card
        width: parent.width
        height: content.implicitHeight + 36
        radius: tile.pressed ? 20 : 28
        color: Theme.primaryContainer
        scale: tile.pressed ? 0.97 : 1
        Behavior on radius { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.curve } }
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.curve } }

        Item {
            id: content
            x: 18
            y: 18
            width: parent.width - 36
            implicitHeight: Math.max(52, texts.implicitHeight)

            Rectangle {
                id: box
                width: 52
                height: 52
                anchors.verticalCenter: parent.verticalCenter
                radius: tile.pressed ? 16 : 26
                color: Theme.primary
                Behavior on radius { NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.curve } }
                Text {
                    anchors.centerIn: parent
                    text: tile.icon
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 26
                    color: Theme.onPrimary
                }
            }
            Column {
                id: texts
                anchors.left: box.right
                anchors.leftMargin: 16
                anchors.right: arrow.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: tile.title
                    wrapMode: Text.Wrap
                    color: Theme.onPrimaryContainer
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.ExtraBold
                }
                Text {
                    width: parent.width
                    text: tile.subtitle
                    wrapMode: Text.Wrap
                    color: Theme.onPrimaryContainer
                    opacity: 0.8
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
            Text {
                id: arrow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue5c8"
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
                color: Theme.onPrimaryContainer
            }
        }

        TapHandler {
            id: tap
            onTapped: {
                Haptics.hapticTap()
                if (typeof tile.onTap === "function")
                    tile.onTap()
            }
        }
    }
}
