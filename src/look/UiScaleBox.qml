import QtQuick

// Lays its content out on a logical screen of the real size divided by uiScale and paints it
// scaled back, so text, icons, spacing and touch targets change together.
Item {
    id: box

    property real uiScale: 1
    // Insets of the real screen (safe area, keyboard); the content sees them divided by the scale.
    property real insetLeft: 0
    property real insetTop: 0
    property real insetRight: 0
    property real insetBottom: 0

    readonly property bool unitScale: Math.abs(uiScale - 1) < 0.001
    readonly property real effectiveScale: unitScale ? 1 : uiScale
    readonly property real logicalWidth: width / effectiveScale
    readonly property real logicalHeight: height / effectiveScale
    readonly property real logicalInsetLeft: insetLeft / effectiveScale
    readonly property real logicalInsetTop: insetTop / effectiveScale
    readonly property real logicalInsetRight: insetRight / effectiveScale
    readonly property real logicalInsetBottom: insetBottom / effectiveScale

    default property alias content: layer.data

    clip: !unitScale

    Item {
        id: layer
        width: box.logicalWidth
        height: box.logicalHeight
        transform: Scale {
            origin.x: 0
            origin.y: 0
            xScale: box.effectiveScale
            yScale: box.effectiveScale
        }
    }
}
