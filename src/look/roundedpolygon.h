#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <utility>
#include <vector>

namespace vorn::shapes {

// One cubic Bézier segment of an outline.
struct Cubic {
    QPointF p0, c0, c1, p1;

    static Cubic line(QPointF from, QPointF to);
    QPointF pointAt(double t) const;
    std::pair<Cubic, Cubic> split(double t) const;
    double length() const; // chord approximation, good to well under 0.1 %
    QRectF bounds() const; // exact, from the curve's extrema
    Cubic mapped(const QTransform& transform) const;
    Cubic lerp(const Cubic& to, double t) const;
};

// How a corner is rounded: the radius of the circular arc that replaces it
// and how much of the adjacent edges (as a fraction of the arc's cut) the
// smoothing curves may take on each side to blend the arc into the edge.
struct CornerRounding {
    double radius = 0;
    double smoothing = 0;
};

// A closed outline made of cubics, built from a polygon whose corners are
// rounded one by one. Vertices go clockwise on screen (y down).
class RoundedPolygon {
public:
    RoundedPolygon() = default;
    explicit RoundedPolygon(std::vector<Cubic> cubics);

    // One rounding for every vertex, or one per vertex.
    static RoundedPolygon fromVertices(const QList<QPointF>& vertices, const QList<CornerRounding>& rounding);

    const std::vector<Cubic>& cubics() const { return m_cubics; }
    bool isEmpty() const { return m_cubics.empty(); }
    QRectF bounds() const;
    double length() const;

    RoundedPolygon mapped(const QTransform& transform) const;
    // Scaled uniformly and centred so that it fits the unit square.
    RoundedPolygon normalized() const;

    // The outline with its unit square stretched over rect.
    QPainterPath toPath(const QRectF& rect = QRectF(0, 0, 1, 1)) const;

    // Equal within a small tolerance, so that rebuilt shapes compare equal.
    bool operator==(const RoundedPolygon& other) const;

private:
    std::vector<Cubic> m_cubics;
};

QPainterPath pathOf(const std::vector<Cubic>& cubics, const QTransform& transform = {});

// Regular polygon with a vertex at startAngle (radians, 0 = right, clockwise on screen).
RoundedPolygon regularPolygon(int vertexCount, double radius, CornerRounding rounding = {}, double startAngle = 0);
// Star with vertexCount outer points; innerRadius as a fraction of radius.
RoundedPolygon star(int vertexCount, double radius, double innerRadius, CornerRounding outer, CornerRounding inner,
    double startAngle = 0);
RoundedPolygon rectangle(double width, double height, const QList<CornerRounding>& rounding);
RoundedPolygon circle(int vertexCount = 8);

} // namespace vorn::shapes
