import QtQuick
import Vorn.Look
import Vorn.Support

// A message's photo: a box with a loader while it comes, a broken-image box
// when it could not be had, else the picture (cover, at most 320 high).
Item {
    id: photo

    property string loadState: "loading" // "loading", "ready", "broken"
    property var image
    property real maxWidth: 260
    readonly property bool ready: loadState === "ready"
    signal opened()

    implicitWidth: ready ? maxWidth : 200
    implicitHeight: ready ? Math.min(320, picture.imageWidth > 0 ? maxWidth * picture.imageHeight / picture.imageWidth : 150)
                          : 150

    Rectangle {
        anchors.fill: parent
        visible: !photo.ready
        radius: 18
        color: Theme.surfaceContainerHighest
        LoadingIndicator {
            anchors.centerIn: parent
            visible: photo.loadState === "loading"
            size: 28
        }
        Text {
            objectName: "brokenImage"
            anchors.centerIn: parent
            visible: photo.loadState === "broken"
            text: "\ue3ad"
            font.family: Theme.iconFontFamily
            font.pixelSize: 36
            color: Theme.onSurfaceVariant
        }
    }
    SupportImageItem {
        id: picture
        anchors.fill: parent
        visible: photo.ready
        cover: true
        radius: 18
    }
    Binding {
        when: photo.image !== undefined && photo.image !== null
        target: picture
        property: "image"
        value: photo.image
    }
    MouseArea {
        anchors.fill: parent
        enabled: photo.ready
        onClicked: {
            Haptics.hapticTap()
            photo.opened()
        }
    }
}
