/*
 * Builds closed outlines from cubic curves, turning polygon corners into circular arcs that can
 * ease into their edges. The shape functions at the end compute vertices and roundings and lead to
 * fromVertices(), which plans each corner, shrinks whatever does not fit on the shared edges and
 * then emits the curves in vertex order. Each curve starts where the one before it ends, and
 * pathOf() relies on this, as it reads a start point from the first curve only. Mapping,
 * normalising and path building use the stored curves and do not go back to the vertices.
 */
#include "look/roundedpolygon.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace vorn::shapes {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTiny = 1e-9;

double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}
// Positive when b is turned from a towards growing angles, and zero when the two are parallel.
double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}
double norm(QPointF a)
{
    return std::hypot(a.x(), a.y());
}
QPointF unit(QPointF a)
{
    // A vector of almost no length gives (0, 0) and not a division by nearly zero, so coincident
    // vertices get a zero direction.
    const double n = norm(a);
    return n > kTiny ? a / n : QPointF();
}
QPointF polar(double angle)
{
    return { std::cos(angle), std::sin(angle) };
}

// Angle difference folded into (-pi, pi].
double wrapAngle(double a)
{
    // For example 1.5 pi becomes -0.5 pi, and -pi becomes pi.
    while (a > kPi)
        a -= 2 * kPi;
    while (a <= -kPi)
        a += 2 * kPi;
    return a;
}

// Where the line from a along da meets the line from b along db, as the
// parameters (ta, tb) of a + ta da = b + tb db; nullopt when parallel.
std::optional<std::pair<double, double>> intersect(QPointF a, QPointF da, QPointF b, QPointF db)
{
    const double det = cross(da, db);
    if (std::abs(det) < 1e-12)
        return std::nullopt;
    const QPointF ab = b - a;
    // Crossing both sides of the equation with db removes tb and leaves ta; crossing them with da
    // leaves tb.
    return std::pair { cross(ab, db) / det, cross(ab, da) / det };
}

// A curve from `from` (leaving along fromDir) into `to` (arriving along
// toDir), its handles on the two tangents so that it joins both smoothly.
Cubic blend(QPointF from, QPointF fromDir, QPointF to, QPointF toDir)
{
    // The second ray runs backwards from `to`, so both parameters must be positive for the
    // tangents to meet ahead of the start and before the end. Otherwise a handle would point
    // backwards, and a straight line is used.
    const auto hit = intersect(from, fromDir, to, -toDir);
    if (!hit || hit->first <= 0 || hit->second <= 0)
        return Cubic::line(from, to);
    const QPointF corner = from + fromDir * hit->first;
    // Handles two thirds of the way to the crossing give the same curve as a quadratic whose one
    // control point is the corner.
    return { from, from + (corner - from) * (2.0 / 3.0), to + (corner - to) * (2.0 / 3.0), to };
}

// Circular arc around centre from angle a0 sweeping by `sweep`, in pieces of
// at most a quarter turn so that the cubic approximation stays close.
void appendArc(std::vector<Cubic>& out, QPointF centre, double radius, double a0, double sweep)
{
    if (std::abs(sweep) < kTiny || radius < kTiny)
        return;
    // The small subtraction stops rounding noise from adding a piece: a quarter turn that computes
    // as 1.0000000001 still gives one.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Handle length for radius 1, about 0.5523 for a quarter turn. A negative sweep makes k
    // negative, which turns the handles into the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double s = a0 + step * i;
        const double e = s + step;
        const QPointF ps = centre + polar(s) * radius;
        const QPointF pe = centre + polar(e) * radius;
        const QPointF ts(-std::sin(s), std::cos(s));
        const QPointF te(-std::sin(e), std::cos(e));
        out.push_back({ ps, ps + ts * (k * radius), pe - te * (k * radius), pe });
    }
}

// What one corner asks for before its edges limit it. The values stay unscaled, since each edge
// has to weigh the full requests of both its corners; the scaling is applied to local copies
// later.
struct CornerPlan {
    QPointF vertex;
    QPointF toPrev, toNext; // unit directions along the two edges
    double halfAngle = 0; // half the interior angle
    double radius = 0; // requested
    double smoothing = 0;
    double cut = 0; // distance from the vertex to the arc's tangent points at the full radius
    bool rounded = false;
};

} // namespace

Cubic Cubic::line(QPointF from, QPointF to)
{
    // Handles at the thirds make the point move evenly along the line, so t = 0.5 is its middle.
    return { from, from + (to - from) / 3.0, from + (to - from) * (2.0 / 3.0), to };
}

QPointF Cubic::pointAt(double t) const
{
    const double u = 1 - t;
    return p0 * (u * u * u) + c0 * (3 * u * u * t) + c1 * (3 * u * t * t) + p1 * (t * t * t);
}

std::pair<Cubic, Cubic> Cubic::split(double t) const
{
    // De Casteljau's construction: repeated interpolation at t ends in the curve point m, and the
    // points passed on the way are the handles of the two parts, which together retrace the curve.
    const QPointF a = p0 + (c0 - p0) * t;
    const QPointF b = c0 + (c1 - c0) * t;
    const QPointF c = c1 + (p1 - c1) * t;
    const QPointF ab = a + (b - a) * t;
    const QPointF bc = b + (c - b) * t;
    const QPointF m = ab + (bc - ab) * t;
    return { Cubic { p0, a, ab, m }, Cubic { m, bc, c, p1 } };
}

// Adds up 32 chords, so a bent curve comes out slightly short.
double Cubic::length() const
{
    constexpr int kSteps = 32;
    double total = 0;
    QPointF last = p0;
    for (int i = 1; i <= kSteps; ++i) {
        const QPointF p = pointAt(double(i) / kSteps);
        total += norm(p - last);
        last = p;
    }
    return total;
}

// Handles can lie outside the curve, so the box is grown from the end points by the places where x
// or y turns, and not from the handles.
QRectF Cubic::bounds() const
{
    double minX = std::min(p0.x(), p1.x()), maxX = std::max(p0.x(), p1.x());
    double minY = std::min(p0.y(), p1.y()), maxY = std::max(p0.y(), p1.y());
    auto extrema = [&](double a0, double a1, double a2, double a3, double& lo, double& hi, bool isX) {
        // Roots of the derivative's quadratic in (0, 1).
        const double a = -a0 + 3 * a1 - 3 * a2 + a3;
        // The coefficients are the derivative's divided by 3, which leaves the roots unchanged.
        // Values 0, 1, 1, 0 give a = 0, b = -2 and c = 1, so t = 0.5 and a maximum of 0.75, not 1.
        const double b = 2 * (a0 - 2 * a1 + a2);
        const double c = a1 - a0;
        std::vector<double> roots;
        // Here the derivative is linear, and the quadratic formula would divide by nearly zero. If
        // b vanishes as well, there is no turning point to add.
        if (std::abs(a) < 1e-12) {
            if (std::abs(b) > 1e-12)
                roots.push_back(-c / b);
        } else {
            const double disc = b * b - 4 * a * c;
            if (disc >= 0) {
                const double sq = std::sqrt(disc);
                roots.push_back((-b + sq) / (2 * a));
                roots.push_back((-b - sq) / (2 * a));
            }
        }
        for (double t : roots) {
            // The end points are already in lo and hi.
            if (t <= 0 || t >= 1)
                continue;
            const QPointF p = pointAt(t);
            const double v = isX ? p.x() : p.y();
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    extrema(p0.x(), c0.x(), c1.x(), p1.x(), minX, maxX, true);
    extrema(p0.y(), c0.y(), c1.y(), p1.y(), minY, maxY, false);
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Moving the control points moves the whole curve exactly for affine transforms, but not for
// perspective ones.
Cubic Cubic::mapped(const QTransform& t) const
{
    return { t.map(p0), t.map(c0), t.map(c1), t.map(p1) };
}

Cubic Cubic::lerp(const Cubic& to, double t) const
{
    auto mix = [t](QPointF a, QPointF b) { return a + (b - a) * t; };
    return { mix(p0, to.p0), mix(c0, to.c0), mix(c1, to.c1), mix(p1, to.p1) };
}

RoundedPolygon::RoundedPolygon(std::vector<Cubic> cubics)
    : m_cubics(std::move(cubics))
{
}

RoundedPolygon RoundedPolygon::fromVertices(const QList<QPointF>& vertices, const QList<CornerRounding>& rounding)
{
    const int n = int(vertices.size());
    // Fewer than three vertices enclose nothing and give an empty polygon.
    if (n < 3)
        return {};
    std::vector<CornerPlan> corners(n);
    for (int i = 0; i < n; ++i) {
        CornerPlan& c = corners[i];
        c.vertex = vertices[i];
        c.toPrev = unit(vertices[(i + n - 1) % n] - c.vertex);
        c.toNext = unit(vertices[(i + 1) % n] - c.vertex);
        // A list whose length differs from the vertex count is accepted: its first entry then
        // serves every corner.
        const CornerRounding r = rounding.isEmpty() ? CornerRounding {} : rounding[rounding.size() == n ? i : 0];
        // Rounding can push the dot product of two unit vectors just past 1, where acos() gives
        // NaN.
        const double angle = std::acos(std::clamp(dot(c.toPrev, c.toNext), -1.0, 1.0));
        c.halfAngle = angle / 2;
        c.radius = std::max(0.0, r.radius);
        c.smoothing = std::clamp(r.smoothing, 0.0, 1.0);
        // Corners that are almost straight or folded back stay sharp; for the latter, the cut
        // below would grow without limit.
        c.rounded = c.radius > kTiny && angle > 1e-6 && angle < kPi - 1e-6;
        // A right angle with radius 10 has its tangent points 10 from the vertex, a 60 degree
        // corner about 17.3.
        c.cut = c.rounded ? c.radius / std::tan(c.halfAngle) : 0;
    }

    // Each edge is shared by two corners: when their arcs do not fit, both
    // radii shrink in proportion and lose their smoothing on that edge; when
    // only the smoothing does not fit, the smoothing shrinks.
    std::vector<double> edgeRoundScale(n, 1.0), edgeSmoothScale(n, 1.0);
    for (int i = 0; i < n; ++i) {
        const CornerPlan& a = corners[i];
        const CornerPlan& b = corners[(i + 1) % n];
        const double length = norm(b.vertex - a.vertex);
        const double rounds = a.cut + b.cut;
        const double smooths = a.cut * a.smoothing + b.cut * b.smoothing;
        if (rounds > length + kTiny) {
            // On an edge of 10, cuts of 8 and 12 get scale 0.5 and meet at 4 and 6. An edge of
            // length 0 between repeated vertices gives scale 0, which collapses the rounding there
            // to the bare vertex.
            edgeRoundScale[i] = length / rounds;
            edgeSmoothScale[i] = 0;
        } else if (rounds + smooths > length + kTiny && smooths > kTiny) {
            // On an edge of 10, two cuts of 3 with smoothing 1 leave 4 of the 6 wanted for
            // smoothing, so the scale is 2/3.
            edgeSmoothScale[i] = (length - rounds) / smooths;
        }
    }

    std::vector<Cubic> out;
    std::vector<QPointF> entry(n), exit(n); // where each corner starts and ends on its edges
    std::vector<std::vector<Cubic>> cornerCurves(n);
    for (int i = 0; i < n; ++i) {
        const CornerPlan& c = corners[i];
        if (!c.rounded) {
            entry[i] = exit[i] = c.vertex;
            continue;
        }
        // A corner has one radius but two edges, so the tighter edge decides. Smoothing is scaled
        // for each side by itself.
        const double scale = std::min(edgeRoundScale[(i + n - 1) % n], edgeRoundScale[i]);
        const double radius = c.radius * scale;
        const double cut = c.cut * scale;
        const double smoothIn = c.smoothing * edgeSmoothScale[(i + n - 1) % n];
        const double smoothOut = c.smoothing * edgeSmoothScale[i];
        // At this distance along the bisector the centre lies exactly one radius from both edges;
        // for a right angle it is 1.414 radii from the vertex.
        const QPointF centre = c.vertex + unit(c.toPrev + c.toNext) * (radius / std::sin(c.halfAngle));
        const QPointF tangentIn = c.vertex + c.toPrev * cut;
        const QPointF tangentOut = c.vertex + c.toNext * cut;
        const double aIn = std::atan2(tangentIn.y() - centre.y(), tangentIn.x() - centre.x());
        const double aOut = std::atan2(tangentOut.y() - centre.y(), tangentOut.x() - centre.x());
        // atan2() jumps by a full turn at the negative x axis. Folding the difference picks the
        // short way round, and its sign tells which way the corner turns.
        const double sweep = wrapAngle(aOut - aIn);
        // Smoothing trims the arc from each end and replaces the trimmed part
        // and a stretch of the edge with a blending curve.
        const double arcStart = aIn + sweep / 2 * smoothIn;
        const double arcEnd = aOut - sweep / 2 * smoothOut;
        // Keeps the tangents pointing along the travel for corners that turn either way, as
        // blend() expects.
        const double sign = sweep >= 0 ? 1 : -1;
        auto tangentAt = [sign](double a) { return QPointF(-std::sin(a), std::cos(a)) * sign; };
        // In the example of the 10 long edge, cut 3 and smoothing 2/3 put this point 5 from the
        // vertex, so the two corners just meet.
        entry[i] = c.vertex + c.toPrev * (cut * (1 + smoothIn));
        exit[i] = c.vertex + c.toNext * (cut * (1 + smoothOut));
        auto& curves = cornerCurves[i];
        const QPointF arcFrom = centre + polar(arcStart) * radius;
        const QPointF arcTo = centre + polar(arcEnd) * radius;
        // Without smoothing the arc starts at the entry point, and a blend would have no length.
        if (norm(arcFrom - entry[i]) > kTiny)
            curves.push_back(blend(entry[i], -c.toPrev, arcFrom, tangentAt(arcStart)));
        // With full smoothing on both sides the trims meet in the middle, the sweep is 0 and no
        // arc is added.
        appendArc(curves, centre, radius, arcStart, sweep * (1 - (smoothIn + smoothOut) / 2));
        if (norm(exit[i] - arcTo) > kTiny)
            curves.push_back(blend(arcTo, tangentAt(arcEnd), exit[i], c.toNext));
    }
    // Each corner is followed by the straight rest of its edge; the last one wraps to corner 0 and
    // closes the outline.
    for (int i = 0; i < n; ++i) {
        out.insert(out.end(), cornerCurves[i].begin(), cornerCurves[i].end());
        const QPointF next = entry[(i + 1) % n];
        if (norm(next - exit[i]) > 1e-7)
            out.push_back(Cubic::line(exit[i], next));
    }
    return RoundedPolygon(std::move(out));
}

QRectF RoundedPolygon::bounds() const
{
    QRectF r;
    for (const Cubic& c : m_cubics)
        r = r.isNull() ? c.bounds() : r.united(c.bounds());
    return r;
}

double RoundedPolygon::length() const
{
    double total = 0;
    for (const Cubic& c : m_cubics)
        total += c.length();
    return total;
}

RoundedPolygon RoundedPolygon::mapped(const QTransform& transform) const
{
    std::vector<Cubic> out;
    out.reserve(m_cubics.size());
    for (const Cubic& c : m_cubics)
        out.push_back(c.mapped(transform));
    return RoundedPolygon(std::move(out));
}

RoundedPolygon RoundedPolygon::normalized() const
{
    const QRectF b = bounds();
    const double side = std::max(b.width(), b.height());
    // Also covers the empty polygon, whose bounds have no size, before the division below.
    if (side < kTiny)
        return *this;
    const double s = 1 / side;
    QTransform t;
    // QTransform applies the last call first: the shape moves to the origin, is scaled and is then
    // centred. A 4 by 2 box has s = 0.25 and is shifted down by 0.25, so it keeps its proportions
    // and fills y from 0.25 to 0.75.
    t.translate((1 - b.width() * s) / 2, (1 - b.height() * s) / 2);
    t.scale(s, s);
    t.translate(-b.left(), -b.top());
    return mapped(t);
}

QPainterPath pathOf(const std::vector<Cubic>& cubics, const QTransform& transform)
{
    QPainterPath path;
    if (cubics.empty())
        return path;
    path.moveTo(transform.map(cubics.front().p0));
    for (const Cubic& c : cubics)
        path.cubicTo(transform.map(c.c0), transform.map(c.c1), transform.map(c.p1));
    path.closeSubpath();
    return path;
}

QPainterPath RoundedPolygon::toPath(const QRectF& rect) const
{
    // Maps the unit square onto rect, so a normalized() shape fits inside it and a rect that is
    // not square stretches it.
    return pathOf(m_cubics, QTransform(rect.width(), 0, 0, rect.height(), rect.x(), rect.y()));
}

// Compares the curves in order, so the same outline begun at another vertex counts as different.
bool RoundedPolygon::operator==(const RoundedPolygon& other) const
{
    if (m_cubics.size() != other.m_cubics.size())
        return false;
    auto near = [](QPointF a, QPointF b) { return norm(a - b) < 1e-9; };
    for (size_t i = 0; i < m_cubics.size(); ++i) {
        const Cubic& a = m_cubics[i];
        const Cubic& b = other.m_cubics[i];
        if (!near(a.p0, b.p0) || !near(a.c0, b.c0) || !near(a.c1, b.c1) || !near(a.p1, b.p1))
            return false;
    }
    return true;
}

RoundedPolygon regularPolygon(int vertexCount, double radius, CornerRounding rounding, double startAngle)
{
    QList<QPointF> points;
    for (int i = 0; i < vertexCount; ++i)
        points.append(polar(startAngle + 2 * kPi * i / vertexCount) * radius);
    // The single entry serves all corners.
    return RoundedPolygon::fromVertices(points, { rounding });
}

RoundedPolygon star(
    int vertexCount, double radius, double innerRadius, CornerRounding outer, CornerRounding inner, double startAngle)
{
    // innerRadius is a fraction of radius: with 2 and 0.5 the inner points lie at distance 1. Both
    // lists grow together, so each vertex keeps its own rounding.
    QList<QPointF> points;
    QList<CornerRounding> rounding;
    for (int i = 0; i < 2 * vertexCount; ++i) {
        const bool isOuter = i % 2 == 0;
        points.append(polar(startAngle + kPi * i / vertexCount) * (isOuter ? radius : radius * innerRadius));
        rounding.append(isOuter ? outer : inner);
    }
    return RoundedPolygon::fromVertices(points, rounding);
}

RoundedPolygon rectangle(double width, double height, const QList<CornerRounding>& rounding)
{
    // A list of four roundings has to follow this order: the origin, then along the width, the far
    // corner, and back along the height.
    return RoundedPolygon::fromVertices({ { 0, 0 }, { width, 0 }, { width, height }, { 0, height } }, rounding);
}

// The circle's radius is cos(pi / vertexCount), not 1. With 4 vertices it is 0.707, and two cuts
// of 0.707 just fill an edge of 1.414.
RoundedPolygon circle(int vertexCount)
{
    // Rounding each corner with the inradius makes the arcs meet at the edge
    // midpoints: the outline is exactly (up to the cubic fit) a circle.
    return regularPolygon(vertexCount, 1, { std::cos(kPi / vertexCount), 0 });
}

} // namespace vorn::shapes
