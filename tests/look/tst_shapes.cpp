/*
 * Checks outlines made of cubic curves by sampling points on them and measuring distances, since
 * the same shape can be cut into cubics in different ways. The helpers turn a chain into points,
 * measure how far one outline strays from another and test that it closes. With them the checks go
 * from plain and rounded polygons to the shape catalogue, then to morphs between two shapes, and
 * last to the loader animation, whose time is set by hand.
 */
#include "look/roundedpolygon.h"
#include "look/shapecatalogue.h"
#include "look/shapemorph.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace vorn;
using namespace vorn::shapes;

namespace {

// Leaves out the end point of each cubic, t = 1, because in a closed chain it is the start of the
// next one.
std::vector<QPointF> samples(const std::vector<Cubic>& cubics, int perCubic = 24)
{
    std::vector<QPointF> out;
    for (const Cubic& c : cubics) {
        for (int i = 0; i < perCubic; ++i)
            out.push_back(c.pointAt(double(i) / perCubic));
    }
    return out;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // t is where p projects onto the segment, held to 0..1 so that points past an end measure to
    // that end. A segment of zero length would divide by zero, so it uses a itself.
    const double t = len2 > 0 ? std::clamp(((p - a).x() * ab.x() + (p - a).y() * ab.y()) / len2, 0.0, 1.0) : 0;
    return distance(p, a + ab * t);
}

// Largest distance from a point of `a` to the outline `b` (as a fine polyline).
double farthest(const std::vector<Cubic>& a, const std::vector<Cubic>& b)
{
    auto dense = samples(b, 100);
    // Repeats the first point to close the polyline; without it the last stretch would be missing.
    // The outline must not be empty, as front needs an element.
    dense.push_back(dense.front());
    double worst = 0;
    for (QPointF p : samples(a, 16)) {
        double nearest = 1e9;
        for (size_t i = 0; i + 1 < dense.size(); ++i)
            nearest = std::min(nearest, distanceToSegment(p, dense[i], dense[i + 1]));
        // A one-way measure: parts of b far from a go unnoticed, so callers that need a full match
        // run it in both directions.
        worst = std::max(worst, nearest);
    }
    return worst;
}

bool isClosedChain(const std::vector<Cubic>& cubics, double tolerance = 1e-4)
{
    for (size_t i = 0; i < cubics.size(); ++i) {
        if (distance(cubics[i].p1, cubics[(i + 1) % cubics.size()].p0) > tolerance)
            return false;
    }
    // An empty list passes the loop, so it is ruled out here.
    return !cubics.empty();
}

} // namespace

class TestShapes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharpPolygonKeepsItsVertices()
    {
        const QList<QPointF> vertices { { 0, 0 }, { 2, 0 }, { 1, 1.5 } };
        const auto polygon = RoundedPolygon::fromVertices(vertices, {});
        // Without rounding each edge is one cubic, starting at its vertex.
        QCOMPARE(polygon.cubics().size(), size_t(3));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(polygon.cubics()[i].p0, vertices[i]);
        QCOMPARE(polygon.bounds(), QRectF(0, 0, 2, 1.5));
    }

    void roundedCornerFollowsItsArc_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("smoothing");
        QTest::addColumn<double>("cornerGap"); // distance from the square's corner to the outline
        QTest::addColumn<double>("edgeStart"); // where the straight top edge begins
        // An arc of radius r touching both edges has its centre r * sqrt(2) from the corner, so
        // the gap is r * (sqrt(2) - 1): about 0.041 for 0.1.
        const double d = std::sqrt(2.0) - 1;
        QTest::newRow("small") << 0.1 << 0.0 << 0.1 * d << 0.1;
        QTest::newRow("quarter") << 0.25 << 0.0 << 0.25 * d << 0.25;
        // Smoothing lengthens the curve along the edge, 0.2 * (1 + 0.5) = 0.3, but leaves the gap
        // at the corner alone.
        QTest::newRow("smoothed keeps the arc's middle") << 0.2 << 0.5 << 0.2 * d << 0.3;
        // Two arcs of 0.8 cannot share an edge of 1: they shrink to 0.5, a circle.
        QTest::newRow("too large shrinks") << 0.8 << 0.0 << 0.5 * d << 0.5;
    }
    void roundedCornerFollowsItsArc()
    {
        QFETCH(double, radius);
        QFETCH(double, smoothing);
        QFETCH(double, cornerGap);
        QFETCH(double, edgeStart);
        const auto square = rectangle(1, 1, { { radius, smoothing } });
        QVERIFY(isClosedChain(square.cubics()));
        double nearest = 1e9;
        double topEdgeFrom = 1;
        for (QPointF p : samples(square.cubics(), 400)) {
            nearest = std::min(nearest, distance(p, QPointF(0, 0)));
            // Points with y = 0 lie on the straight top edge; the smallest x among them is where
            // the corner curve ends.
            if (std::abs(p.y()) < 1e-9)
                topEdgeFrom = std::min(topEdgeFrom, p.x());
            QVERIFY(p.x() > -1e-9 && p.x() < 1 + 1e-9 && p.y() > -1e-9 && p.y() < 1 + 1e-9);
        }
        QVERIFY2(std::abs(nearest - cornerGap) < 1e-3, qPrintable(QString::number(nearest)));
        QVERIFY2(std::abs(topEdgeFrom - edgeStart) < 1e-3, qPrintable(QString::number(topEdgeFrom)));
    }

    void eachCornerHasItsOwnRounding()
    {
        const auto arch = shapePolygon(Shape::arch);
        double nearTopLeft = 1e9, nearBottomLeft = 1e9;
        for (QPointF p : samples(arch.cubics(), 200)) {
            nearTopLeft = std::min(nearTopLeft, distance(p, QPointF(0, 0)));
            nearBottomLeft = std::min(nearBottomLeft, distance(p, QPointF(0, 1)));
        }
        QVERIFY(std::abs(nearTopLeft - 0.5 * (std::sqrt(2.0) - 1)) < 1e-3);
        // Only an upper limit here: the bottom corner must be much sharper than the top one, 0.051
        // at most against about 0.207.
        QVERIFY(nearBottomLeft < 0.12 * (std::sqrt(2.0) - 1) + 1e-3);
    }

    void circleIsRound()
    {
        // The corners of the octagon round off with its inradius.
        const auto c = circle(8);
        // With corners at distance 1 the inradius is cos(pi / 8), about 0.924, so the circle is
        // smaller than the octagon's reach.
        for (QPointF p : samples(c.cubics(), 50))
            QVERIFY(std::abs(distance(p, QPointF(0, 0)) - std::cos(M_PI / 8)) < 1e-4);
    }

    void catalogueShapesAreNormalised_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : shapeNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void catalogueShapesAreNormalised()
    {
        QFETCH(QString, name);
        const RoundedPolygon* shape = shapeByName(name);
        QVERIFY(shape);
        QVERIFY(isClosedChain(shape->cubics()));
        const QRectF b = shape->bounds();
        // Only the longer side has to be 1, so a narrow shape keeps its proportions.
        QVERIFY2(std::abs(std::max(b.width(), b.height()) - 1) < 1e-9, qPrintable(QString::number(b.width())));
        QVERIFY(std::abs(b.center().x() - 0.5) < 1e-9 && std::abs(b.center().y() - 0.5) < 1e-9);
        // Normalising a second time must change nothing.
        QVERIFY(*shape == shape->normalized());
    }

    void unknownShapeName() { QVERIFY(!shapeByName("hexagon")); }

    void morphStartsAndEndsOnItsShapes_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("circle to square") << int(Shape::circle) << int(Shape::square);
        QTest::newRow("square to circle") << int(Shape::square) << int(Shape::circle);
        QTest::newRow("sunny to clover") << int(Shape::sunny) << int(Shape::clover4Leaf);
        QTest::newRow("pill to cookie9") << int(Shape::pill) << int(Shape::cookie9Sided);
        QTest::newRow("same shape") << int(Shape::gem) << int(Shape::gem);
    }
    void morphStartsAndEndsOnItsShapes()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const auto& a = shapePolygon(Shape(from));
        const auto& b = shapePolygon(Shape(to));
        const ShapeMorph morph(a, b);
        const auto start = morph.outlineAt(0);
        const auto end = morph.outlineAt(1);
        // Both ways, so that the morph neither leaves the shape nor skips a part of it.
        QVERIFY(farthest(start, a.cubics()) < 1e-3);
        QVERIFY(farthest(a.cubics(), start) < 1e-3);
        QVERIFY(farthest(end, b.cubics()) < 1e-3);
        QVERIFY(farthest(b.cubics(), end) < 1e-3);
        QVERIFY(isClosedChain(morph.outlineAt(0.5), 1e-3));
    }

    void loaderMorphsFormACycle()
    {
        const auto& morphs = ShapeMorphAnimation::loaderMorphs();
        const auto& shapes = ShapeMorphAnimation::loaderShapes();
        QCOMPARE(shapes.front(), Shape::softBurst);
        QCOMPARE(shapes.back(), Shape::oval);
        for (int i = 0; i < ShapeMorphAnimation::kShapeCount; ++i) {
            // The modulo makes the last morph end on the first shape, which closes the cycle.
            const auto& next = shapePolygon(shapes[(i + 1) % shapes.size()]);
            QVERIFY(farthest(morphs[i].outlineAt(1), next.cubics()) < 1e-3);
        }
    }

    void loaderAnimationCycle_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("progress");
        QTest::newRow("start") << 0.0 << 0 << 0.0;
        // The ease-in-out cubic (0.645, 0.045, 0.355, 1) gives 0.516875 at half time.
        QTest::newRow("mid first morph") << 325.0 << 0 << 0.516875;
        QTest::newRow("second morph") << 650.0 << 1 << 0.0;
        QTest::newRow("seven morphs: softBurst again") << 4550.0 << 0 << 0.0;
        // 8 * 650 + 325 = 5525 ms is 8.5 morphs; 8 modulo 7 gives index 1, halfway through.
        QTest::newRow("ninth morph") << 8.0 * 650 + 325 << 1 << 0.516875;
    }
    void loaderAnimationCycle()
    {
        QFETCH(double, elapsed);
        QFETCH(int, index);
        QFETCH(double, progress);
        ShapeMorphAnimation animation;
        // Stopped, so that only setElapsed moves the time.
        animation.setRunning(false);
        animation.setElapsed(elapsed);
        QCOMPARE(animation.shapeIndex(), index);
        QVERIFY(std::abs(animation.morphProgress() - progress) < 1e-3);
    }

    void loaderTurnsSevenQuarterTurnsPerCycleWithoutJumps()
    {
        ShapeMorphAnimation animation;
        animation.setRunning(false);
        animation.setElapsed(4550);
        const double steady = std::fmod(4550.0 / 4666 * 360, 360);
        // Two turns add up: a steady one of 360 degrees in 4666 ms, here 351.05, and a quarter
        // turn per morph, 630 in all. The sum modulo 360 is 261.05.
        QVERIFY(std::abs(std::fmod(steady + 7 * 90, 360) - animation.rotationDegrees()) < 1e-6);

        // Across the end of the cycle the angle moves on smoothly.
        animation.setElapsed(4000);
        double last = animation.rotationDegrees();
        for (double t = 4001; t <= 5200; t += 1) {
            animation.setElapsed(t);
            double step = animation.rotationDegrees() - last;
            // Maps the difference to -180..180, so a step from 359.9 to 0.1 counts as 0.2 and not
            // as -359.8.
            step = std::remainder(step, 360.0);
            QVERIFY2(step >= 0 && step < 1.5, qPrintable(QStringLiteral("%1 at %2").arg(step).arg(t)));
            last = animation.rotationDegrees();
        }
    }
};

QTEST_GUILESS_MAIN(TestShapes)
#include "tst_shapes.moc"
