#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

class QPainter;
class QSGNode;

namespace vorn {

// Where one sprite of a drifting backdrop stands in a frame.
struct SpritePlace {
    QPointF centre;
    double rotation = 0; // radians, turning as QTransform::rotateRadians does
    double scale = 1;
    double opacity = 1;
};

// A backdrop drawn in layers, so that a frame of its drift costs only moving
// what moves: a base picture, painted again only when its own inputs change;
// sprites of fixed outline, painted once and placed by a transform each frame;
// and an overlay of scene-graph geometry that a subclass may rebuild each frame.
class DriftingBackdrop : public QQuickItem {
    Q_OBJECT
public:
    explicit DriftingBackdrop(QQuickItem* parent = nullptr);

    // How often the base and the sprites were painted; tests read them.
    int basePaints() const { return m_basePaints; }
    int spritePaints() const { return m_spritePaints; }

protected:
    virtual void paintBase(QPainter& painter, QSizeF size) const = 0;
    virtual int spriteCount() const = 0;
    // The sprite's box, centred on its place.
    virtual QSizeF spriteSize(int index) const = 0;
    // Paints the sprite with the painter's origin at the box's centre.
    virtual void paintSprite(int index, QPainter& painter) const = 0;
    virtual SpritePlace spritePlace(int index, QSizeF size) const = 0;
    // The overlay's node, drawn over the sprites; made on the first call.
    virtual void updateOverlay(QSGNode* overlay, QSizeF size)
    {
        Q_UNUSED(overlay)
        Q_UNUSED(size)
    }

    void baseChanged();
    void spritesChanged();
    void placesChanged();

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool m_baseDirty = true;
    bool m_spritesDirty = true;
    int m_basePaints = 0;
    int m_spritePaints = 0;
};

} // namespace vorn
