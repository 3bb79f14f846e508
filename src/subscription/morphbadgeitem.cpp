/*
 * Paints a shape partway between two named shapes. The shape setters rebuild the stored morph
 * through remake(), while progress and colour only ask for a repaint, and paint() samples the
 * morph at the current progress.
 */
#include "subscription/morphbadgeitem.h"

#include "look/shapemorph.h"

#include <QPainter>

namespace vorn {

MorphBadgeItem::MorphBadgeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    remake();
}

// Defined here because destroying the unique_ptr needs the full ShapeMorph type, which the header
// only declares.
MorphBadgeItem::~MorphBadgeItem() = default;

void MorphBadgeItem::remake()
{
    const shapes::RoundedPolygon* from = shapes::shapeByName(m_from);
    const shapes::RoundedPolygon* to = shapes::shapeByName(m_to);
    // If either name is unknown there is no morph, and paint() draws nothing.
    m_morph = from && to ? std::make_unique<shapes::ShapeMorph>(from->normalized(), to->normalized()) : nullptr;
    update();
}

void MorphBadgeItem::paint(QPainter* painter)
{
    if (!m_morph)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Scales x by the width and y by the height: in an 80 by 40 item, the point (0.5, 0.5) lands
    // at (40, 20).
    const QTransform stretch(width(), 0, 0, height(), 0, 0);
    painter->fillPath(shapes::pathOf(m_morph->outlineAt(m_progress), stretch), m_color);
}

void MorphBadgeItem::setFromShape(const QString& name)
{
    if (name == m_from)
        return;
    m_from = name;
    remake();
    Q_EMIT changed();
}

void MorphBadgeItem::setToShape(const QString& name)
{
    if (name == m_to)
        return;
    m_to = name;
    remake();
    Q_EMIT changed();
}

void MorphBadgeItem::setProgress(double progress)
{
    // The comparison is relative, so from exactly 0 even a tiny non-zero step counts as a change.
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    update();
    Q_EMIT changed();
}

void MorphBadgeItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

} // namespace vorn
