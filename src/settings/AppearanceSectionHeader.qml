import QtQuick
import Vorn.Look
import Vorn.Settings

// An icon and a section title, 8 px in from the left.
Row {
    id: header

    property string icon
    property string title

    width: parent ? parent.width : implicitWidth
    leftPadding: 8
    spacing: 8

    Text {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        text: header.icon
        color: Theme.primary
        font.family: Theme.iconFontFamily
        font.pixelSize: 18 * (SharedControls.isTvMode ? 1.5 : 1)
    }
    AppearanceSectionTitle {
        anchors.verticalCenter: parent.verticalCenter
        width: header.width - header.leftPadding - glyph.width - header.spacing
        leftPadding: 0
        title: header.title
    }
}
