#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QQmlEngine;
class QSvgRenderer;

namespace vorn {

// A country code names a flag only when it is two letters a-z (either case);
// anything else could reach outside the flag set, so it gets no asset.
bool isCountryCode(const QString& code);
// ":/vorn/flags/de.svg" for "DE"; empty for anything that is not a country code.
QString flagAssetKey(const QString& code);
// The label's first character (a whole grapheme cluster) in upper case, or "?".
QString badgeInitial(const QString& label);

// Keeps flags cheap in long lists: each asset's vector image is loaded once
// per process (a failure too, so it is not retried), and each raster of an
// asset at a pixel size and shape is made once and kept while it is among
// the 160 most recently used.
class FlagCache : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr int kMaxImages = 160;
    using Clip = std::function<QPainterPath(QSizeF)>;

    explicit FlagCache(QObject* parent = nullptr);
    ~FlagCache() override;

    static FlagCache* of(QQmlEngine& engine);

    // The vector image of an asset, or nullptr when it cannot be loaded.
    std::shared_ptr<QSvgRenderer> loadFlagPicture(const QString& assetKey);
    // The cached raster, now the most recently used, or nothing.
    std::optional<QImage> takeCachedFlagImage(const QString& key);
    QImage rasterizeFlag(const QString& key, QSvgRenderer& picture, const Clip& clip, double size, double pixelRatio);

    static QString cacheKey(const QString& assetKey, double size, double pixelRatio, const QString& shapeId);

    int pictureLoads() const { return m_pictureLoads; }
    int imageCount() const { return int(m_images.size()); }
    bool hasImage(const QString& key) const { return m_index.contains(key); }

    Q_INVOKABLE bool isCountryCode(const QString& code) const { return vorn::isCountryCode(code); }
    Q_INVOKABLE QString badgeInitial(const QString& label) const { return vorn::badgeInitial(label); }

private:
    using Entry = std::pair<QString, QImage>;
    QHash<QString, std::shared_ptr<QSvgRenderer>> m_pictures;
    std::list<Entry> m_images; // least recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_pictureLoads = 0;
};

} // namespace vorn
