/*
 * Shows one flag raster and keeps it in step with the code, shape, width and pixel ratio. A change
 * to one of these leads to resolve(), which builds a cache key, fetches or makes the raster, and
 * schedules a repaint; paint() just draws the stored image.
 */
#include "look/flagimage.h"

#include "look/flagcache.h"
#include "look/iconshapes.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace vorn {

FlagImage::FlagImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FlagImage::setCountryCode(const QString& code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT countryCodeChanged();
    resolve();
}

void FlagImage::setShapeId(const QString& id)
{
    if (id == m_shapeId)
        return;
    m_shapeId = id;
    Q_EMIT shapeIdChanged();
    resolve();
}

void FlagImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        resolve();
}

void FlagImage::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    // A new scene can mean a window with another pixel ratio, which changes the raster's pixel
    // size.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        resolve();
}

void FlagImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    resolve();
}

void FlagImage::resolve()
{
    QQmlEngine* engine = qmlEngine(this);
    // Setters run while QML is still assigning properties; those calls stop here and
    // componentComplete() resolves once with the final values.
    if (!engine || !isComponentComplete())
        return;
    FlagCache& cache = *FlagCache::of(*engine);
    const double size = width();
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QString asset = flagAssetKey(m_code);
    const QString key = FlagCache::cacheKey(asset, size, ratio, m_shapeId);
    if (key == m_key)
        return;
    // Stored before loading, so a failed flag is not tried again until the key changes.
    m_key = key;
    QImage image;
    if (!asset.isEmpty() && size > 0) {
        if (auto cached = cache.takeCachedFlagImage(key)) {
            image = *cached;
        } else if (auto picture = cache.loadFlagPicture(asset)) {
            const QString shapeId = m_shapeId;
            image = cache.rasterizeFlag(
                key, *picture, [shapeId](QSizeF s) { return iconShapePath(shapeId, s); }, size, ratio);
        }
    }
    // Taken before m_image is replaced, so the signal fires when presence flips, not when one flag
    // replaces another.
    const bool had = hasImage();
    m_image = image;
    if (had != hasImage())
        Q_EMIT imageChanged();
    update();
}

void FlagImage::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The raster is square and sized from the width, so a different height stretches it.
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

} // namespace vorn
