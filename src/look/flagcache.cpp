/*
 * Maps a country code to an SVG resource path, loads that SVG, and rasterizes it into a square
 * image cut to an outline. A caller builds the asset path and cache key, asks for a cached raster,
 * and on a miss loads the picture and rasterizes it, which also stores the result. The list of
 * rasters runs in order of use and the hash points at its nodes, so the two must change together.
 */
#include "look/flagcache.h"

#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {
const QString kFlagDirectory = QStringLiteral(":/vorn/flags/");
}

bool isCountryCode(const QString& code)
{
    return code.size() == 2 && std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

QString flagAssetKey(const QString& code)
{
    if (!isCountryCode(code))
        return {};
    return kFlagDirectory + code.toLower() + QStringLiteral(".svg");
}

QString badgeInitial(const QString& label)
{
    if (label.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    const qsizetype end = graphemes.toNextBoundary();
    // Upper-casing can lengthen the text: "ß" becomes "SS". The fallback of one code unit covers a
    // finder that reports no boundary.
    return label.left(end > 0 ? end : 1).toUpper();
}

FlagCache::FlagCache(QObject* parent)
    : QObject(parent)
{
}

FlagCache::~FlagCache() = default;

FlagCache* FlagCache::of(QQmlEngine& engine)
{
    return engine.singletonInstance<FlagCache*>(qmlTypeId("Vorn.Look", 1, 0, "FlagCache"));
}

std::shared_ptr<QSvgRenderer> FlagCache::loadFlagPicture(const QString& assetKey)
{
    const auto found = m_pictures.constFind(assetKey);
    if (found != m_pictures.constEnd())
        return *found;
    ++m_pictureLoads;
    std::shared_ptr<QSvgRenderer> picture;
    if (QFile::exists(assetKey)) {
        picture = std::make_shared<QSvgRenderer>(assetKey);
        if (!picture->isValid())
            picture.reset();
    }
    m_pictures.insert(assetKey, picture);
    return picture;
}

std::optional<QImage> FlagCache::takeCachedFlagImage(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    // Splicing moves the node without invalidating its iterator, so m_index needs no update.
    m_images.splice(m_images.end(), m_images, *found);
    return m_images.back().second;
}

QString FlagCache::cacheKey(const QString& assetKey, double size, double pixelRatio, const QString& shapeId)
{
    // Keyed by pixels, not by size and ratio: size 24 at ratio 2 and size 48 at ratio 1 both give
    // 48 and share one raster.
    return assetKey + u'|' + QString::number(qint64(std::ceil(size * pixelRatio))) + u'|' + shapeId;
}

QImage FlagCache::rasterizeFlag(
    const QString& key, QSvgRenderer& picture, const Clip& clip, double size, double pixelRatio)
{
    const int pixels = std::max(int(std::ceil(size * pixelRatio)), 1);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size > 0) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Dividing the rounded-up pixel count by size makes the drawing reach the last pixel: 10.5
        // at ratio 1 gives 11 pixels and a scale of about 1.048.
        painter.scale(pixels / size, pixels / size);
        const QSizeF bounds = picture.viewBoxF().size();
        if (bounds.width() > 0 && bounds.height() > 0) {
            // A 60x30 view box at size 24 takes max(0.4, 0.8) = 0.8, becomes 48x24 and is shifted
            // left by 12 to centre it.
            const double s = std::max(size / bounds.width(), size / bounds.height()); // cover
            painter.save();
            painter.translate((size - bounds.width() * s) / 2, (size - bounds.height() * s) / 2);
            painter.scale(s, s);
            picture.render(&painter, QRectF(QPointF(), bounds));
            painter.restore();
        }
        painter.end();
        // Keep only what lies inside the outline, with soft edges (a clip
        // path would cut hard ones): multiply by an antialiased mask.
        QImage mask(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.scale(pixels / size, pixels / size);
        maskPainter.fillPath(clip(QSizeF(size, size)), Qt::black);
        maskPainter.end();
        QPainter combine(&image);
        combine.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        combine.drawImage(0, 0, mask);
    }
    // A leftover node with the same key would, on eviction, remove the index entry of its
    // replacement.
    const auto existing = m_index.find(key);
    if (existing != m_index.end()) {
        m_images.erase(*existing);
        m_index.erase(existing);
    }
    m_images.emplace_back(key, image);
    m_index.insert(key, std::prev(m_images.end()));
    // The index goes first because its key is read from the node about to be popped.
    while (int(m_images.size()) > kMaxImages) {
        m_index.remove(m_images.front().first);
        m_images.pop_front();
    }
    return image;
}

} // namespace vorn
