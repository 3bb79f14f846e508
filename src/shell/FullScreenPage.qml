import QtQuick
import QtQuick.Controls
import Vorn.Look

// A page centred at most 720 wide, with a back button 20 px from the top
// left corner.
Item {
    id: full

    // The page's file and its initial properties.
    property url pageUrl
    property var pageProperties: ({})
    property var navigator: null

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Loader {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        height: parent.height
        Component.onCompleted: setSource(full.pageUrl, full.pageProperties)
    }

    AppButton {
        objectName: "backButton"
        x: 20; y: 20
        width: 40; height: 40
        tone: VornButtonTone.Tonal
        symbol: "\ue5c4"
        pressAction: function() { if (full.navigator) full.navigator.goBack() }
        ToolTip.visible: hovered
        ToolTip.text: "Назад"
    }
}
