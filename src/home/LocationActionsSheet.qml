import QtQuick
import Vorn.Look
import Vorn.Home

// The actions of one location: measure, services, speed, pin, rename or
// chain, configuration or link, and delete. A row closes the sheet with its
// action; the caller acts once the sheet is gone.
Item {
    id: root
    objectName: "locationActionsSheet"

    property var model
    property var sheet

    implicitHeight: column.implicitHeight + 8

    Column {
        id: column
        x: 16
        width: parent.width - 32
        spacing: 3

        Row {
            spacing: 14
            bottomPadding: 16
            leftPadding: 8
            FlagBadge {
                size: 48
                countryCode: root.model ? root.model.countryCode : ""
                label: root.model ? root.model.displayName : ""
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 48 - 14 - 8
                Text {
                    objectName: "sheetTitle"
                    width: parent.width
                    text: root.model ? root.model.displayName : ""
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "sheetHeaderLine"
                    visible: text.length > 0
                    width: parent.width
                    text: root.model ? root.model.headerLine : ""
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }

        Repeater {
            model: root.model ? root.model.rows : []
            delegate: Item {
                id: entry
                required property var modelData
                required property int index
                readonly property bool gap: index > 0 && root.model.rows[index - 1].group !== modelData.group
                objectName: "action_" + modelData.action
                width: column.width
                height: card.height + (gap ? 9 : 0)

                Rectangle {
                    id: card
                    y: entry.gap ? 9 : 0
                    width: parent.width
                    height: Math.max(64, texts.implicitHeight + 24)
                    color: "transparent"
                    CornerCard {
                        anchors.fill: parent
                        topRadius: entry.modelData.topRadius
                        bottomRadius: entry.modelData.bottomRadius
                        color: Theme.surfaceContainerHigh
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: Theme.onSurface
                        opacity: tap.pressed ? 0.1 : hover.hovered ? 0.05 : 0
                    }
                    Rectangle {
                        id: badge
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 14
                        color: entry.modelData.danger ? Theme.errorContainer : Theme.secondaryContainer
                        Text {
                            anchors.centerIn: parent
                            text: entry.modelData.icon
                            font.family: Theme.iconFontFamily
                            font.pixelSize: 22
                            color: entry.modelData.danger ? Theme.onErrorContainer : Theme.onSecondaryContainer
                        }
                    }
                    Column {
                        id: texts
                        anchors.left: badge.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: entry.modelData.title
                            elide: Text.ElideRight
                            color: entry.modelData.danger ? Theme.error : Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.Medium
                        }
                        Text {
                            visible: text.length > 0
                            width: parent.width
                            text: entry.modelData.subtitle
                            elide: Text.ElideRight
                            color: Theme.onSurfaceVariant
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                        }
                    }
                    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        id: tap
                        onTapped: if (root.sheet) root.sheet.close(entry.modelData.action)
                    }
                }
            }
        }
    }
}
