/*
 * Draws a backdrop as a tree of scene-graph nodes and repaints a picture just when it is marked
 * dirty. The change methods set flags and ask for an update; updatePaintNode then builds the tree
 * if needed, renews the dirty textures, and places the sprites and updates the overlay on each
 * pass. Both flags start set and are set again whenever the tree is dropped or built, so new nodes
 * get their textures in the same pass.
 */
#include "look/driftingbackdrop.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTransformNode>

#include <cmath>
#include <numbers>
#include <vector>

namespace vorn {

namespace {

// A sprite's edge is antialiased inside its box; a pixel of air around it
// keeps the turned texture's edge from being cut.
constexpr int kSpriteMargin = 2;

// Shortcuts into one sprite's chain of transform, opacity and image. The node tree owns the nodes,
// so these pointers are not deleted separately.
struct SpriteNodes {
    QSGTransformNode* transform = nullptr;
    QSGOpacityNode* opacity = nullptr;
    QSGImageNode* image = nullptr;
};

class BackdropNode : public QSGNode {
public:
    QSGImageNode* base = nullptr;
    std::vector<SpriteNodes> sprites;
    QSGNode* overlay = nullptr;
};

// Takes its size in device pixels, while the ratio lets painters work in item units: 200 × 100
// pixels at ratio 2 are painted as 100 × 50. The fill is needed because a new QImage holds
// uninitialised data.
QImage canvas(QSize pixels, qreal ratio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

DriftingBackdrop::DriftingBackdrop(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode.
    setFlag(ItemHasContents);
}

void DriftingBackdrop::baseChanged()
{
    m_baseDirty = true;
    update();
}

void DriftingBackdrop::spritesChanged()
{
    m_spritesDirty = true;
    update();
}

// Sets no flag, so the pass it asks for moves the sprites and reuses their textures.
void DriftingBackdrop::placesChanged()
{
    update();
}

void DriftingBackdrop::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the base. Sprites need no repaint on a resize either, as the area affects
    // their places and not their pictures.
    if (newGeometry.size() != oldGeometry.size())
        baseChanged();
}

QSGNode* DriftingBackdrop::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QSizeF area = size();
    QQuickWindow* view = window();
    if (!view || area.isEmpty()) {
        delete old;
        m_baseDirty = m_spritesDirty = true;
        return nullptr;
    }
    const qreal ratio = view->effectiveDevicePixelRatio();
    auto* root = static_cast<BackdropNode*>(old);
    if (!root) {
        root = new BackdropNode;
        root->base = view->createImageNode();
        // The node deletes its old texture when a new one is set; otherwise each repaint would
        // leak one.
        root->base->setOwnsTexture(true);
        root->appendChildNode(root->base);
        // The count is read just while the tree is built, so it must stay the same for as long as
        // the tree lives.
        for (int i = 0; i < spriteCount(); ++i) {
            SpriteNodes nodes { new QSGTransformNode, new QSGOpacityNode, view->createImageNode() };
            nodes.image->setOwnsTexture(true);
            nodes.image->setFiltering(QSGTexture::Linear);
            nodes.opacity->appendChildNode(nodes.image);
            nodes.transform->appendChildNode(nodes.opacity);
            root->appendChildNode(nodes.transform);
            root->sprites.push_back(nodes);
        }
        root->overlay = new QSGNode;
        // Children are drawn in the order they were appended: base, sprites, overlay.
        root->appendChildNode(root->overlay);
        m_baseDirty = m_spritesDirty = true;
    }

    if (m_baseDirty) {
        QImage image = canvas((area * ratio).toSize(), ratio);
        {
            // The inner scope ends the painter before the image is turned into a texture.
            QPainter painter(&image);
            paintBase(painter, area);
        }
        root->base->setTexture(view->createTextureFromImage(image));
        root->base->setRect(QRectF(QPointF(0, 0), area));
        root->base->markDirty(QSGNode::DirtyMaterial | QSGNode::DirtyGeometry);
        m_baseDirty = false;
        ++m_basePaints;
    }

    for (int i = 0; i < int(root->sprites.size()); ++i) {
        const SpriteNodes& nodes = root->sprites[size_t(i)];
        // The margin applies to both sides: a sprite 30 wide gets a box of 34, which at ratio 1.5
        // is 51 pixels. Fractions are rounded up so that the box fits.
        const QSizeF box = spriteSize(i) + QSizeF(2 * kSpriteMargin, 2 * kSpriteMargin);
        if (m_spritesDirty) {
            QImage image
                = canvas(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))), ratio);
            {
                QPainter painter(&image);
                painter.translate(box.width() / 2, box.height() / 2);
                paintSprite(i, painter);
            }
            nodes.image->setTexture(view->createTextureFromImage(image));
            // Centred on the node's origin, so that the transform turns and scales the sprite
            // about its middle.
            nodes.image->setRect(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box));
            nodes.image->markDirty(QSGNode::DirtyMaterial | QSGNode::DirtyGeometry);
            ++m_spritePaints;
        }
        const SpritePlace place = spritePlace(i, area);
        QMatrix4x4 matrix;
        // Each call multiplies from the right, so a point is scaled first, then turned, then moved
        // to its place. The rotation is converted because QMatrix4x4 takes degrees: π / 2 becomes
        // 90.
        matrix.translate(float(place.centre.x()), float(place.centre.y()));
        matrix.rotate(float(place.rotation * 180 / std::numbers::pi), 0, 0, 1);
        matrix.scale(float(place.scale));
        nodes.transform->setMatrix(matrix);
        nodes.opacity->setOpacity(place.opacity);
    }
    // Cleared after the loop, since all sprites test the same flag.
    m_spritesDirty = false;

    updateOverlay(root->overlay, area);
    return root;
}

} // namespace vorn
