#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// Pictures from the service and the clipboard are decoded only up to this
// many pixels; a bigger one is refused before any pixel is allocated.
inline constexpr qint64 kMaxSupportImagePixels = 32'000'000;
// What is kept for the screen: the longest side at most this long.
inline constexpr int kSupportImageDisplaySide = 2048;

// The decoded picture, or a null image for bytes that are not a picture or
// one over the pixel cap.
QImage decodeSupportImage(const QByteArray& bytes);

// Where a picture of the given size lands in a box: fitted inside it, or
// covering it (centred, the overflow cut off).
QRectF imagePlacement(QSizeF image, QSizeF box, bool cover);

// A decoded picture drawn with rounded corners; the chat's photos and the
// screenshot preview.
class SupportImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double imageWidth READ imageWidth NOTIFY imageChanged)
    Q_PROPERTY(double imageHeight READ imageHeight NOTIFY imageChanged)
public:
    explicit SupportImageItem(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    bool cover() const { return m_cover; }
    void setCover(bool cover);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    double imageWidth() const { return m_image.width(); }
    double imageHeight() const { return m_image.height(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void imageChanged();
    void coverChanged();
    void radiusChanged();

private:
    QImage m_image;
    bool m_cover = true;
    double m_radius = 0;
};

} // namespace vorn
