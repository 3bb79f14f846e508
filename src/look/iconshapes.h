#pragma once

#include "look/shapecatalogue.h"

#include <QObject>
#include <QPainterPath>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace vorn {

// One of the shapes the user may cut flags and badges to.
struct IconShapeOption {
    QString id; // stored in vorn2_icon_shape
    QString label;
    shapes::Shape shape;

    const shapes::RoundedPolygon& polygon() const { return shapes::shapePolygon(shape); }
};

// In display order.
const QList<IconShapeOption>& iconShapeOptions();
// The option with that id, or the circle.
const IconShapeOption& iconShapeById(const QString& id);

// Cuts a view to a shape: the shape's unit square stretched over the size.
class PolygonClipper {
public:
    explicit PolygonClipper(const shapes::RoundedPolygon& shape)
        : m_shape(&shape)
    {
    }
    QPainterPath clip(QSizeF size) const { return m_shape->toPath(QRectF(QPointF(), size)); }
    bool shouldReclip(const PolygonClipper& old) const { return !(*m_shape == *old.m_shape); }

private:
    const shapes::RoundedPolygon* m_shape;
};

// The outline of the icon shape with that id at a size: an oval for the
// circle (and for unknown ids), else the shape's clipper.
QPainterPath iconShapePath(const QString& shapeId, QSizeF size);

// The shape chosen for flags and badges, set by the root view before every
// build, and the choices for the appearance screen.
class IconShapes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString activeIconShapeId READ activeIconShapeId WRITE setActiveIconShapeId NOTIFY activeChanged)
    Q_PROPERTY(bool themedIcons READ themedIcons WRITE setThemedIcons NOTIFY themedIconsChanged)
    Q_PROPERTY(QVariantList options READ options CONSTANT)
public:
    using QObject::QObject;

    static IconShapes* of(QQmlEngine& engine);

    QString activeIconShapeId() const { return m_active; }
    void setActiveIconShapeId(const QString& id);
    // Whether badges without a flag take the theme's colour (else a neutral surface).
    bool themedIcons() const { return m_themed; }
    void setThemedIcons(bool themed);
    QVariantList options() const;

    Q_INVOKABLE QString labelOf(const QString& id) const { return iconShapeById(id).label; }

Q_SIGNALS:
    void activeChanged();
    void themedIconsChanged();

private:
    QString m_active = QStringLiteral("circle");
    bool m_themed = true;
};

} // namespace vorn
