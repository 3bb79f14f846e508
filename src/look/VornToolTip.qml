import QtQuick
import QtQuick.Templates as T
import Vorn.Look

// The application's tooltip: a small inverse-surface box with 12 px text,
// used by every ToolTip attachment (SharedControls installs it per engine).
T.ToolTip {
    id: tip

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(24, contentHeight + topPadding + bottomPadding)

    margins: 8
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    font.family: Theme.fontFamily
    font.pixelSize: 12

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 75 } }

    contentItem: Text {
        objectName: "toolTipText"
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        color: Theme.onInverseSurface
    }

    background: Rectangle {
        objectName: "toolTipBackground"
        radius: 4
        color: Theme.inverseSurface
    }
}
