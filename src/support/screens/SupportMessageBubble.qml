import QtQuick
import Vorn.Look
import Vorn.Support

// One message: the user's on the right in the primary colour, the operator's
// on the left; corners 22 except the sender's bottom corner, 6. It springs in
// from the sender's side and from below when first shown.
Item {
    id: row

    property int rid
    property string text
    property bool isOperator: false
    property bool isPhoto: false
    property string photoState: "loading"
    property var photo
    property real maxBubbleWidth: width * 0.78
    readonly property bool mine: !isOperator
    readonly property color fill: mine ? Theme.primary : Theme.surfaceContainerHigh
    readonly property real entrance: Math.max(0, Math.min(1, spring.value))
    signal photoOpened(var image, string tag)

    implicitHeight: bubble.height + 6

    SpringFollower {
        id: spring
        spring: AppSprings.standard
        Component.onCompleted: { jumpTo(0); target = 1 }
    }

    Rectangle {
        id: bubble
        readonly property real padding: row.isPhoto ? 4 : 14
        x: (row.mine ? row.width - width - 12 : 12) + (row.mine ? 24 : -24) * (1 - spring.value)
        y: 10 * (1 - spring.value)
        opacity: row.entrance
        width: row.isPhoto ? photoView.width + 2 * padding
                           : Math.min(row.maxBubbleWidth, label.implicitWidth + 2 * padding)
        height: (row.isPhoto ? photoView.height : label.height) + 2 * (row.isPhoto ? padding : 10)
        radius: 22
        color: row.fill

        // The sender's bottom corner is sharper.
        Rectangle {
            width: 22; height: 22
            radius: 6
            color: row.fill
            anchors.bottom: parent.bottom
            anchors.right: row.mine ? parent.right : undefined
            anchors.left: row.mine ? undefined : parent.left
        }

        Text {
            id: label
            visible: !row.isPhoto
            x: bubble.padding
            y: 10
            width: Math.min(implicitWidth, row.maxBubbleWidth - 2 * bubble.padding)
            text: row.text
            wrapMode: Text.Wrap
            lineHeight: 1.35
            color: row.mine ? Theme.onPrimary : Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }

        SupportPhoto {
            id: photoView
            visible: row.isPhoto
            x: bubble.padding
            y: bubble.padding
            width: implicitWidth
            height: implicitHeight
            maxWidth: Math.min(300, row.maxBubbleWidth - 2 * bubble.padding)
            loadState: row.photoState
            image: row.photo
            onOpened: row.photoOpened(row.photo, "support-photo-" + row.rid)
        }
    }
}
