import QtQuick
import Qt5Compat.GraphicalEffects
import Vorn.Look
import Vorn.Settings

// The command palette over the window: a barrier, the window blurred behind
// the panel, and the panel with its search field, grouped results and key
// hints. It closes first and then runs what was chosen, with its rectangle.
Item {
    id: palette
    objectName: "commandPalette"

    property var hub: null
    property Item backdrop: null      // the window content behind the palette
    readonly property alias state: st
    // Like a modal popup: what lies behind its barrier takes no input.
    readonly property bool modal: true
    property bool closing: false
    // Fires once it has gone; index is the chosen result or -1.
    signal finished(int index, rect panel)

    readonly property bool hardware: GraphicsInfo.api !== GraphicsInfo.Software
    property int chosenIndex: -1
    property rect chosenRect

    function dismiss() { close(-1) }
    function close(index) {
        if (closing)
            return;
        closing = true;
        chosenIndex = index;
        chosenRect = Qt.rect(0, 0, 0, 0);
        if (index >= 0) {
            const p = panel.mapToItem(null, 0, 0);
            chosenRect = Qt.rect(p.x, p.y, panel.width, panel.height);
        }
        show.to = 0;
        show.restart();
    }

    property real progress: 0
    NumberAnimation {
        id: show
        target: palette
        property: "progress"
        duration: 220
        easing.type: palette.closing ? Easing.InCubic : Easing.OutCubic
        onFinished: if (palette.closing) palette.finished(palette.chosenIndex, palette.chosenRect)
    }
    Component.onCompleted: {
        show.to = 1;
        show.restart();
        query.forceActiveFocus();
    }

    CommandPaletteState {
        id: st
        hub: palette.hub
        onClearQueryRequested: query.text = ""
        onCloseRequested: palette.dismiss()
        onChosen: function(index) { palette.close(index) }
        onSelectedChanged: Qt.callLater(palette.scrollSelectedIntoView)
    }

    // The window behind, blurred (where the renderer can draw effects).
    ShaderEffectSource {
        id: backdropImage
        anchors.fill: parent
        sourceItem: palette.hardware ? palette.backdrop : null
        visible: false
        live: false
    }
    FastBlur {
        anchors.fill: parent
        visible: palette.hardware && palette.backdrop !== null
        source: backdropImage
        radius: 64
        opacity: palette.progress
    }
    Rectangle {
        objectName: "paletteBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.18)
        opacity: palette.progress
        MouseArea {
            anchors.fill: parent
            onClicked: palette.dismiss()
            Accessible.name: "Закрыть"
        }
    }

    // The panel's shadow: black at 28 %, 18 px down, blurred 48 where
    // effects can be drawn; a faint offset plate elsewhere.
    RectangularGlow {
        visible: palette.hardware
        x: panel.x
        y: panel.y + 18
        width: panel.width
        height: panel.height
        glowRadius: 24
        cornerRadius: panel.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.28)
        opacity: palette.progress
    }
    Rectangle {
        visible: !palette.hardware
        x: panel.x + 4
        y: panel.y + 10
        width: panel.width - 8
        height: panel.height
        radius: panel.radius
        color: Qt.rgba(0, 0, 0, 0.10)
        opacity: palette.progress
    }

    Rectangle {
        id: panel
        objectName: "palettePanel"
        width: Math.min(640, palette.width - 48)
        x: (palette.width - width) / 2
        y: palette.height * 0.13
        height: column.height
        radius: 18
        clip: true
        // Translucent over the blur; opaque where no blur can be drawn.
        color: Qt.rgba(Theme.surfaceContainerHigh.r, Theme.surfaceContainerHigh.g, Theme.surfaceContainerHigh.b,
                       palette.hardware ? 0.9 : 1)
        border.width: 1
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.6)
        opacity: palette.progress
        transform: Scale {
            origin.x: panel.width / 2
            origin.y: panel.height * 0.2
            xScale: 0.96 + 0.04 * palette.progress
            yScale: xScale
        }
        MouseArea { anchors.fill: parent } // clicks on the panel do not reach the barrier

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 64
                Text {
                    id: searchGlyph
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue8b6"
                    color: Theme.onSurfaceVariant
                    font.family: Theme.iconFontFamily
                    font.pixelSize: 26
                }
                TextInput {
                    id: query
                    objectName: "paletteQuery"
                    anchors.left: searchGlyph.right
                    anchors.leftMargin: 12
                    anchors.right: cap.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    color: Theme.onSurface
                    selectionColor: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)
                    cursorDelegate: Rectangle { width: 2; color: Theme.primary; visible: query.cursorVisible }
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    font.letterSpacing: -0.3
                    onTextChanged: {
                        st.onQueryChanged(text);
                        results.contentY = 0;
                    }
                    Keys.onPressed: function(event) {
                        if (st.onKey(event.key, event.modifiers, event.isAutoRepeat))
                            event.accepted = true;
                    }
                    Keys.onReturnPressed: { st.submitItem(st.selected); query.forceActiveFocus() }
                    Keys.onEnterPressed: { st.submitItem(st.selected); query.forceActiveFocus() }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: query.text.length === 0
                        text: "Локации, действия и настройки"
                        // At full strength: 70 % read below 4.5:1.
                        color: Theme.onSurfaceVariant
                        font: query.font
                    }
                }
                KeyCapBadge {
                    id: cap
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    label: "⌘K"
                }
            }
            Rectangle { width: parent.width; height: 1; color: palette.divider }

            Item {
                id: area
                width: parent.width
                readonly property real limit: Math.min(0.56 * palette.height, 440)
                height: st.results.length > 0 ? Math.min(limit, list.height + 16) : empty.height
                Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                clip: true

                Flickable {
                    id: results
                    objectName: "paletteResults"
                    anchors.fill: parent
                    visible: st.results.length > 0
                    contentHeight: list.height + 16
                    boundsBehavior: Flickable.StopAtBounds
                    NumberAnimation { id: reveal; target: results; property: "contentY"; duration: 120 }

                    Column {
                        id: list
                        x: 8
                        y: 8
                        width: parent.width - 16
                        Repeater {
                            id: rows
                            model: st.results
                            Column {
                                required property var modelData
                                required property int index
                                width: list.width
                                PaletteGroupHeader {
                                    visible: modelData.groupTitle.length > 0
                                    title: modelData.groupTitle
                                    first: modelData.firstGroup
                                }
                                PaletteItemRow {
                                    objectName: "paletteRow_" + index
                                    width: parent.width
                                    item: modelData
                                    selected: index === st.selected
                                    onHovered: st.hoverRow(index)
                                    onTapped: st.submitItem(index)
                                }
                            }
                        }
                    }
                }
                Column {
                    id: empty
                    objectName: "paletteNothingFound"
                    visible: st.results.length === 0
                    width: parent.width
                    topPadding: 36
                    bottomPadding: 36
                    spacing: 10
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "\uea76"
                        color: Theme.onSurfaceVariant
                        font.family: Theme.iconFontFamily
                        font.pixelSize: 34
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Ничего не нашлось"
                        color: Theme.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: palette.divider }
            Flow {
                x: 18
                width: parent.width - 36
                topPadding: 10
                bottomPadding: 10
                spacing: 4
                PaletteKeyHint { keyText: "↑↓"; label: "выбрать"; rightPadding: 12 }
                PaletteKeyHint { keyText: "↵"; label: "открыть"; rightPadding: 12 }
                PaletteKeyHint { keyText: "esc"; label: "закрыть" }
            }
        }
    }
    readonly property color divider: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)

    // Keeps the highlighted row in view: at the bottom edge after a move
    // down, at the top edge after a move up.
    function scrollSelectedIntoView() {
        const holder = rows.itemAt(st.selected);
        if (!holder)
            return;
        const top = holder.y + list.y;
        const bottom = top + holder.height;
        let target = results.contentY;
        if (bottom > results.contentY + results.height)
            target = bottom - results.height + 8;
        else if (top < results.contentY)
            target = top - 8;
        target = Math.max(0, Math.min(target, results.contentHeight - results.height));
        if (target !== results.contentY) {
            reveal.to = target;
            reveal.restart();
        }
    }
}
