#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// A flag cut to an icon shape, drawn from the flag cache's raster for its
// asset, pixel size and shape. Empty while there is no raster (unknown code,
// missing or broken asset).
class FlagImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY countryCodeChanged)
    Q_PROPERTY(QString shapeId READ shapeId WRITE setShapeId NOTIFY shapeIdChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
public:
    explicit FlagImage(QQuickItem* parent = nullptr);

    QString countryCode() const { return m_code; }
    void setCountryCode(const QString& code);
    QString shapeId() const { return m_shapeId; }
    void setShapeId(const QString& id);
    bool hasImage() const { return !m_image.isNull(); }
    QString currentKey() const { return m_key; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void countryCodeChanged();
    void shapeIdChanged();
    void imageChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    void resolve();

    QString m_code;
    QString m_shapeId = QStringLiteral("circle");
    QString m_key;
    QImage m_image;
};

} // namespace vorn
