#pragma once

#include "look/roundedpolygon.h"

#include <QString>
#include <QStringList>

namespace vorn::shapes {

// The Material 3 shapes the application uses, each normalised to the unit
// square and built once per process.
enum class Shape {
    circle,
    square,
    slanted,
    arch,
    pill,
    gem,
    sunny,
    cookie9Sided,
    clover4Leaf,
    flower,
    puffy,
    cookie6Sided,
    softBurst,
    pentagon,
    cookie4Sided,
    oval,
};

const RoundedPolygon& shapePolygon(Shape shape);

// By the shape's name as written above ("cookie9Sided"); nullptr when unknown.
const RoundedPolygon* shapeByName(const QString& name);
QStringList shapeNames();

} // namespace vorn::shapes
