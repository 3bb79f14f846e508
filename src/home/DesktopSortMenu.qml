import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Home

// The sort anchor and its menu of the desktop orders; the current order is
// marked and the anchor is tinted while an order other than the default is chosen.
Item {
    id: root
    objectName: "desktopSortMenu"

    property var controller
    readonly property alias menuModel: sortModel
    readonly property alias menuOpen: menu.opened
    readonly property bool sorted: sortModel.current !== "none"

    implicitWidth: 44
    implicitHeight: 44

    DesktopSortMenuModel {
        id: sortModel
        controller: root.controller
    }

    AppButton {
        id: anchorButton
        objectName: "sortButton"
        anchors.fill: parent
        tone: VornButtonTone.Tonal
        symbol: "\ue164"
        leftPadding: 0
        rightPadding: 0
        ToolTip.visible: hovered && !menu.opened
        ToolTip.text: sortModel.tooltip
        pressAction: function() { if (menu.opened) menu.close(); else menu.open() }
        background: Rectangle {
            radius: anchorButton.pressed ? 12 : height / 2
            color: root.sorted ? Theme.primaryContainer : Theme.secondaryContainer
        }
        contentItem: Text {
            text: anchorButton.symbol
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.iconFontFamily
            font.pixelSize: 20
            color: root.sorted ? Theme.onPrimaryContainer : Theme.onSecondaryContainer
        }
    }

    T.Popup {
        id: menu
        objectName: "sortPopup"
        y: root.height + 4
        x: root.width - width
        padding: 8
        width: 240
        // The template has no size of its own: without this the menu is 0
        // high, its background is not drawn and its entries print over the rows.
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        background: Rectangle {
            objectName: "sortMenuCard"
            radius: 16
            color: Theme.surfaceContainer
            border.width: 1
            border.color: Theme.outlineVariant
        }
        contentItem: Column {
            spacing: 2
            Text {
                text: "Сортировка"
                leftPadding: 12
                topPadding: 6
                bottomPadding: 6
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.labelLarge.pixelSize
                font.weight: Font.Bold
            }
            Repeater {
                model: sortModel.options
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    readonly property bool current: modelData.value === sortModel.current
                    objectName: "sortEntry_" + modelData.value
                    width: menu.availableWidth
                    height: 40
                    radius: 10
                    color: entryHover.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06) : "transparent"
                    Text {
                        id: icon
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.icon
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 20
                        color: entry.current ? Theme.primary : Theme.onSurfaceVariant
                    }
                    Text {
                        anchors.left: icon.right
                        anchors.leftMargin: 12
                        anchors.right: check.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.label
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: entry.current ? Font.Bold : Font.Medium
                        color: entry.current ? Theme.primary : Theme.onSurface
                    }
                    Text {
                        id: check
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        text: entry.current ? "\ue5ca" : ""
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 20
                        color: Theme.primary
                    }
                    HoverHandler { id: entryHover }
                    TapHandler {
                        onTapped: {
                            menu.close()
                            sortModel.choose(entry.modelData.value)
                        }
                    }
                }
            }
        }
    }
}
