import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Support

// The full-screen photo: pinch to zoom; while not zoomed a vertical drag
// moves it and a long or fast one closes it. A tap closes it too.
T.Popup {
    id: viewer

    property var image
    property string tag
    property real drag: 0
    property real dragVelocity: 0
    readonly property bool zoomed: SupportViews.zoomed(picture.scale)

    parent: T.Overlay.overlay
    x: 0; y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    closePolicy: T.Popup.CloseOnEscape

    function show(img, heroTag) {
        image = img
        tag = heroTag
        drag = 0
        picture.scale = 1
        open()
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 350 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 } }

    background: Rectangle {
        color: "black"
        opacity: SupportViews.backdropOpacity(viewer.drag)
    }
    T.Overlay.modal: Item {}

    contentItem: Item {
        SupportImageItem {
            id: picture
            objectName: "viewerImage"
            width: parent.width
            height: parent.height
            y: viewer.drag
            cover: false
            transformOrigin: Item.Center
        }

        Binding {
            when: viewer.image !== undefined && viewer.image !== null
            target: picture
            property: "image"
            value: viewer.image
        }

        NumberAnimation {
            id: settle
            target: viewer
            property: "drag"
            to: 0
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
        }

        PinchHandler {
            target: picture
            minimumScale: 1
            maximumScale: 5
            onActiveChanged: if (!active && picture.scale <= 1.01) { picture.scale = 1; picture.x = 0 }
        }
        DragHandler {
            id: dragger
            target: null
            enabled: !viewer.zoomed
            yAxis.enabled: true
            xAxis.enabled: false
            property real startY: 0
            onActiveChanged: {
                if (active) {
                    settle.stop()
                    startY = viewer.drag
                } else if (SupportViews.closesOnRelease(viewer.drag, viewer.dragVelocity)) {
                    viewer.close()
                } else {
                    settle.start()
                }
            }
            onTranslationChanged: if (active) viewer.drag = startY + translation.y
            onCentroidChanged: if (active) viewer.dragVelocity = centroid.velocity.y
        }
        TapHandler { onTapped: viewer.close() }

        Rectangle {
            objectName: "viewerClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: 44; height: 44
            radius: 22
            color: Theme.secondaryContainer
            Text {
                anchors.centerIn: parent
                text: "\ue5cd"
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
                color: Theme.onSecondaryContainer
            }
            MouseArea { id: closeMouse; anchors.fill: parent; hoverEnabled: true; onClicked: viewer.close() }
            ToolTip.visible: closeMouse.containsMouse
            ToolTip.text: "Закрыть"
        }
    }
}
