/*
 * Turns a table of shapes and names into ready outlines. The first lookup builds the outlines
 * together, fits them to the unit square and keeps them in a static array; later lookups only
 * index that array. Lookup by name scans the table and then takes the same path as lookup by
 * value, so both give the same object.
 */
#include "look/shapecatalogue.h"

#include <QHash>

#include <array>
#include <cmath>
#include <numbers>

namespace vorn::shapes {

namespace {

constexpr double kPi = std::numbers::pi;

struct Entry {
    Shape shape;
    const char* name;
};

// The length of this table also sizes the outline array, which is indexed by the enumerator's
// value. A new enumerator therefore needs an entry here, and the values must run from 0 without
// gaps. The order of the entries decides the order of shapeNames().
constexpr std::array kEntries {
    Entry { Shape::circle, "circle" },
    Entry { Shape::square, "square" },
    Entry { Shape::slanted, "slanted" },
    Entry { Shape::arch, "arch" },
    Entry { Shape::pill, "pill" },
    Entry { Shape::gem, "gem" },
    Entry { Shape::sunny, "sunny" },
    Entry { Shape::cookie9Sided, "cookie9Sided" },
    Entry { Shape::clover4Leaf, "clover4Leaf" },
    Entry { Shape::flower, "flower" },
    Entry { Shape::puffy, "puffy" },
    Entry { Shape::cookie6Sided, "cookie6Sided" },
    Entry { Shape::softBurst, "softBurst" },
    Entry { Shape::pentagon, "pentagon" },
    Entry { Shape::cookie4Sided, "cookie4Sided" },
    Entry { Shape::oval, "oval" },
};

// Stars start with a point straight up, as the catalogue draws them.
constexpr double kUp = -kPi / 2;

// The outlines come out in different sizes and positions, for instance stars of radius 1 beside
// rectangles of width 1. That is harmless because shapePolygon() normalizes the result.
RoundedPolygon build(Shape shape)
{
    switch (shape) {
    case Shape::circle:
        return circle(8);
    case Shape::square:
        return rectangle(1, 1, { { 0.3, 0 } });
    case Shape::slanted:
        return RoundedPolygon::fromVertices(
            { { 0.17, 0.04 }, { 1.0, 0.0 }, { 0.83, 0.96 }, { 0.0, 1.0 } }, { { 0.28, 0.6 } });
    case Shape::arch:
        // Fully round top, softly rounded bottom corners.
        return rectangle(1, 1, { { 0.5, 0 }, { 0.5, 0 }, { 0.12, 0.4 }, { 0.12, 0.4 } });
    case Shape::pill:
        return rectangle(1, 0.62, { { 0.31, 0 } });
    case Shape::gem:
        return RoundedPolygon::fromVertices(
            { { 0.5, 0.0 }, { 0.96, 0.28 }, { 0.86, 0.84 }, { 0.5, 1.0 }, { 0.14, 0.84 }, { 0.04, 0.28 } },
            { { 0.2, 0.5 } });
    case Shape::sunny:
        return star(8, 1, 0.8, { 0.15, 0 }, { 0.15, 0 }, kUp);
    case Shape::cookie9Sided:
        return star(9, 1, 0.8, { 0.5, 0 }, { 0.5, 0 }, kUp);
    // The extra eighth of a turn puts the four leaves on the diagonals instead of up, down, left
    // and right.
    case Shape::clover4Leaf:
        return star(4, 1, 0.2, { 0.45, 0 }, { 0, 0 }, kUp + kPi / 4);
    case Shape::flower:
        return star(8, 1, 0.6, { 0.3, 0.4 }, { 0.05, 0 }, kUp);
    case Shape::puffy:
        return star(10, 1, 0.84, { 0.4, 0 }, { 0.02, 0 }, kUp);
    case Shape::cookie6Sided:
        return star(6, 1, 0.75, { 0.5, 0 }, { 0.5, 0 }, kUp);
    case Shape::softBurst:
        return star(10, 1, 0.72, { 0.1, 0.3 }, { 0.1, 0.3 }, kUp);
    case Shape::pentagon:
        return regularPolygon(5, 1, { 0.17, 0.3 }, kUp);
    case Shape::cookie4Sided:
        return star(4, 1, 0.72, { 0.5, 0 }, { 0.5, 0 }, kUp + kPi / 4);
    case Shape::oval: {
        // QTransform applies the call made last to the points first, so the circle is flattened to
        // 0.64 of its height and then turned. Its long axis ends up running from lower left to
        // upper right.
        QTransform squash;
        squash.rotate(-45);
        squash.scale(1, 0.64);
        return circle(8).mapped(squash);
    }
    }
    return circle(8);
}

} // namespace

const RoundedPolygon& shapePolygon(Shape shape)
{
    // A function-local static is initialised once, even with several threads calling, so returned
    // references stay valid until the process ends.
    static const auto polygons = [] {
        std::array<RoundedPolygon, kEntries.size()> all;
        for (const Entry& e : kEntries)
            all[size_t(e.shape)] = build(e.shape).normalized();
        return all;
    }();
    return polygons[size_t(shape)];
}

const RoundedPolygon* shapeByName(const QString& name)
{
    for (const Entry& e : kEntries) {
        if (name == QLatin1String(e.name))
            return &shapePolygon(e.shape);
    }
    return nullptr;
}

QStringList shapeNames()
{
    QStringList names;
    for (const Entry& e : kEntries)
        names.append(QString::fromLatin1(e.name));
    return names;
}

} // namespace vorn::shapes
