/*
 * Holds the fixed table of icon shapes and turns a shape id into an outline path, and backs the
 * QML singleton that keeps the current choice. Both the outline and the label lookup go through
 * iconShapeById, so an unknown id ends up as the table's first entry everywhere. The singleton
 * only stores the id and announces changes; it does no geometry itself.
 */
#include "look/iconshapes.h"

#include <QQmlEngine>

namespace vorn {

using shapes::Shape;

// Built once on first call and kept for the life of the program, so references to its entries stay
// valid. The ids are separate from the enum names: "cookie" is cookie9Sided, while "pebble" is
// cookie6Sided.
const QList<IconShapeOption>& iconShapeOptions()
{
    static const QList<IconShapeOption> options {
        { QStringLiteral("circle"), QStringLiteral("Круг"), Shape::circle },
        { QStringLiteral("square"), QStringLiteral("Квадрат"), Shape::square },
        { QStringLiteral("slanted"), QStringLiteral("Наклон"), Shape::slanted },
        { QStringLiteral("arch"), QStringLiteral("Арка"), Shape::arch },
        { QStringLiteral("pill"), QStringLiteral("Таблетка"), Shape::pill },
        { QStringLiteral("gem"), QStringLiteral("Кристалл"), Shape::gem },
        { QStringLiteral("sunny"), QStringLiteral("Солнце"), Shape::sunny },
        { QStringLiteral("cookie"), QStringLiteral("Печенька"), Shape::cookie9Sided },
        { QStringLiteral("clover"), QStringLiteral("Клевер"), Shape::clover4Leaf },
        { QStringLiteral("flower"), QStringLiteral("Цветок"), Shape::flower },
        { QStringLiteral("puffy"), QStringLiteral("Облачко"), Shape::puffy },
        { QStringLiteral("pebble"), QStringLiteral("Галька"), Shape::cookie6Sided },
    };
    return options;
}

const IconShapeOption& iconShapeById(const QString& id)
{
    const auto& options = iconShapeOptions();
    for (const IconShapeOption& option : options) {
        if (option.id == id)
            return option;
    }
    // The fallback is whichever entry stands first, so the circle has to stay at the head of the
    // table.
    return options.front();
}

QPainterPath iconShapePath(const QString& shapeId, QSizeF size)
{
    const IconShapeOption& option = iconShapeById(shapeId);
    // Tests the resolved option rather than the raw argument, so an unknown id takes this branch
    // too. A 40 by 20 size gives a true ellipse.
    if (option.id == u"circle") {
        QPainterPath oval;
        oval.addEllipse(QRectF(QPointF(), size));
        return oval;
    }
    return PolygonClipper(option.polygon()).clip(size);
}

IconShapes* IconShapes::of(QQmlEngine& engine)
{
    // The lookup goes by module, version and type name, so these strings have to match the QML
    // registration.
    return engine.singletonInstance<IconShapes*>(qmlTypeId("Vorn.Look", 1, 0, "IconShapes"));
}

void IconShapes::setThemedIcons(bool themed)
{
    if (themed == m_themed)
        return;
    m_themed = themed;
    Q_EMIT themedIconsChanged();
}

void IconShapes::setActiveIconShapeId(const QString& id)
{
    // The id is stored unchecked; an unknown one is resolved to the circle only when it is looked
    // up.
    if (id == m_active)
        return;
    m_active = id;
    Q_EMIT activeChanged();
}

QVariantList IconShapes::options() const
{
    QVariantList list;
    for (const IconShapeOption& option : iconShapeOptions())
        list.append(QVariantMap { { QStringLiteral("id"), option.id }, { QStringLiteral("label"), option.label } });
    return list;
}

} // namespace vorn
