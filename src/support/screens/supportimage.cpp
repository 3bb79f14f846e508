/*
 * Decodes encoded picture bytes into a size-limited QImage and paints such an image inside a Qt
 * Quick item. Each setter of the item stores its value, signals the change and schedules a
 * repaint. The placement is worked out anew in every paint from the item's current size, so no
 * geometry is kept that could go stale.
 */
#include "support/screens/supportimage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

QImage decodeSupportImage(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader reports the size without decoding the pixels. A format that cannot report it
    // gives an invalid size and is refused too. One side is widened to qint64 first, since the
    // product of two ints could overflow.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxSupportImagePixels)
        return {};
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Only shrinks: 4000x3000 becomes 2048x1536, and smaller pictures stay as they are.
    if (std::max(image.width(), image.height()) > kSupportImageDisplaySide)
        image = image.scaled(
            kSupportImageDisplaySide, kSupportImageDisplaySide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QRectF imagePlacement(QSizeF image, QSizeF box, bool cover)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    const double sx = box.width() / image.width();
    const double sy = box.height() / image.height();
    // A 400x200 picture in a 100x100 box has ratios 0.25 and 0.5. Covering takes 0.5, giving
    // 200x100 at x = -50; fitting takes 0.25, giving 100x50 at y = 25.
    const double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF placed = image * scale;
    return { (box.width() - placed.width()) / 2, (box.height() - placed.height()) / 2, placed.width(),
        placed.height() };
}

SupportImageItem::SupportImageItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SupportImageItem::setImage(const QImage& image)
{
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void SupportImageItem::setCover(bool cover)
{
    if (m_cover == cover)
        return;
    m_cover = cover;
    Q_EMIT coverChanged();
    update();
}

void SupportImageItem::setRadius(double radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void SupportImageItem::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QSizeF box(width(), height());
    const QRectF target = imagePlacement(m_image.size(), box, m_cover);
    // Rounds the corners of what is actually seen: the picture itself when fitted, the box when
    // covering.
    const QRectF visible = target.intersected(QRectF(QPointF(0, 0), box));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(visible, m_radius, m_radius);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}

} // namespace vorn
