/*
 * Declares a QML item that fills the outline between two named shapes, with the names, progress
 * and colour as properties that QML can bind or animate.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vorn::shapes {
// A forward declaration is enough for the unique_ptr member as long as the destructor is defined
// where the type is complete.
class ShapeMorph;
}

namespace vorn {

// The pairing badge's shape: the morph between two catalogue shapes at a
// progress, filled and stretched over the item.
class MorphBadgeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fromShape READ fromShape WRITE setFromShape NOTIFY changed)
    Q_PROPERTY(QString toShape READ toShape WRITE setToShape NOTIFY changed)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit MorphBadgeItem(QQuickItem* parent = nullptr);
    ~MorphBadgeItem() override;
    void paint(QPainter* painter) override;

    QString fromShape() const { return m_from; }
    void setFromShape(const QString& name);
    QString toShape() const { return m_to; }
    void setToShape(const QString& name);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    // Shared by all four properties, so a change to one makes bindings on the others evaluate
    // again too.
    void changed();

private:
    // Must follow every change of m_from or m_to, since m_morph is built from both.
    void remake();

    // With both names equal at the start, progress has no visible effect until one of them is set.
    QString m_from = QStringLiteral("circle");
    QString m_to = QStringLiteral("circle");
    double m_progress = 0;
    QColor m_color = Qt::black;
    // Null while either shape name is unknown.
    std::unique_ptr<shapes::ShapeMorph> m_morph;
};

} // namespace vorn
