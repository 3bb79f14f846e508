import QtQuick
import QtQuick.Shapes

// A filled card whose top and bottom corners have their own radius.
Shape {
    id: card

    property real topRadius: 6
    property real bottomRadius: 6
    property color color: "white"
    readonly property real rt: Math.min(topRadius, width / 2, height / 2)
    readonly property real rb: Math.min(bottomRadius, width / 2, height / 2)

    ShapePath {
        fillColor: card.color
        strokeWidth: -1
        startX: card.rt; startY: 0
        PathLine { x: card.width - card.rt; y: 0 }
        PathArc { x: card.width; y: card.rt; radiusX: card.rt; radiusY: card.rt }
        PathLine { x: card.width; y: card.height - card.rb }
        PathArc { x: card.width - card.rb; y: card.height; radiusX: card.rb; radiusY: card.rb }
        PathLine { x: card.rb; y: card.height }
        PathArc { x: 0; y: card.height - card.rb; radiusX: card.rb; radiusY: card.rb }
        PathLine { x: 0; y: card.rt }
        PathArc { x: card.rt; y: 0; radiusX: card.rt; radiusY: card.rt }
    }
}
