import QtQuick
import Vorn.Look

// The frame of pages pushed on the desktop: a 72 px app bar with the title at
// the start, and the page in a central column at most 760 wide.
Item {
    id: frame

    property string title
    property Component page
    property var pageProperties: ({})
    property var navigator: null
    readonly property real sideMargin: Math.max(0, (width - 760) / 2)

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Item {
        id: appBar
        x: frame.sideMargin
        width: frame.width - 2 * frame.sideMargin
        height: 72
        AppButton {
            id: back
            objectName: "backButton"
            width: 40; height: 40
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            tone: VornButtonTone.Tonal
            symbol: "\ue5c4"
            pressAction: function() { if (frame.navigator) frame.navigator.goBack() }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: back.right
            anchors.leftMargin: 4 + 8
            text: frame.title
            color: Theme.onSurface
            font.family: Theme.headlineSmall.family
            font.pixelSize: Theme.headlineSmall.pixelSize > 0 ? Theme.headlineSmall.pixelSize : 24
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.5
        }
    }

    // The page is made with its properties, so that a page's required
    // properties are set as it is created (a Loader sets them only after).
    Item {
        id: holder
        objectName: "pageHolder"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        x: frame.sideMargin
        width: frame.width - 2 * frame.sideMargin
        property Item item: null
        Component.onCompleted: {
            if (!frame.page)
                return
            const made = frame.page.createObject(holder, Object.assign({}, frame.pageProperties))
            if (!made) {
                console.warn("page not made:", frame.page.errorString())
                return
            }
            made.anchors.fill = holder
            item = made
        }
    }
}
