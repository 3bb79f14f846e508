import QtQuick
import QtQuick.Shapes

// A filled card whose corners have their own radius (top and bottom pairs,
// or each corner on its own). Edges are smoothed by the software renderer
// itself and on the GPU through a multisampled layer.
Shape {
    id: card

    property real topRadius: 6
    property real bottomRadius: 6
    property real topLeftRadius: topRadius
    property real topRightRadius: topRadius
    property real bottomRightRadius: bottomRadius
    property real bottomLeftRadius: bottomRadius
    property color color: "white"
    readonly property real limit: Math.max(0, Math.min(width / 2, height / 2))
    readonly property real rtl: Math.min(topLeftRadius, limit)
    readonly property real rtr: Math.min(topRightRadius, limit)
    readonly property real rbr: Math.min(bottomRightRadius, limit)
    readonly property real rbl: Math.min(bottomLeftRadius, limit)

    antialiasing: true
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4

    ShapePath {
        fillColor: card.color
        strokeWidth: -1
        strokeColor: "transparent"
        startX: card.rtl; startY: 0
        PathLine { x: card.width - card.rtr; y: 0 }
        PathArc { x: card.width; y: card.rtr; radiusX: card.rtr; radiusY: card.rtr }
        PathLine { x: card.width; y: card.height - card.rbr }
        PathArc { x: card.width - card.rbr; y: card.height; radiusX: card.rbr; radiusY: card.rbr }
        PathLine { x: card.rbl; y: card.height }
        PathArc { x: 0; y: card.height - card.rbl; radiusX: card.rbl; radiusY: card.rbl }
        PathLine { x: 0; y: card.rtl }
        PathArc { x: card.rtl; y: 0; radiusX: card.rtl; radiusY: card.rtl }
    }
}
