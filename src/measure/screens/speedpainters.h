/*
 * Declares the drawing of the speed test: free functions that get a QPainter, a size and their
 * values as arguments, and three QQuickPaintedItem types that QML can create and bind. The items
 * keep their inputs in members behind properties, and within an item one changed() signal serves
 * all of them. Qt Quick calls paint() when an item needs drawing, so a picture shows whatever the
 * members hold at that moment.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace vorn {

// The dial's circle in a canvas: radius and centre.
struct SpeedDialGeometry {
    double radius = 0;
    QPointF centre;
};
SpeedDialGeometry speedDialGeometry(QSizeF size);

void paintSpeedDial(QPainter& painter, QSizeF size, double fraction, const QColor& track, const QColor& from,
    const QColor& to, const QColor& ticks);
void paintSpeedBurst(QPainter& painter, QSizeF size, double progress, const QColor& color);
void paintSparkline(QPainter& painter, QSizeF size, const QList<double>& samples, double progress,
    const QColor& color, bool relative);

// The gauge's dial: ticks, track, value arc and knob.
class SpeedDialPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction MEMBER m_fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(QColor trackColor MEMBER m_track NOTIFY changed)
    Q_PROPERTY(QColor fromColor MEMBER m_from NOTIFY changed)
    Q_PROPERTY(QColor toColor MEMBER m_to NOTIFY changed)
    Q_PROPERTY(QColor tickColor MEMBER m_ticks NOTIFY changed)
public:
    explicit SpeedDialPainter(QQuickItem* parent = nullptr);
    // Assignments from QML go through this method, while the colours are written straight to their
    // members by moc's code, which emits changed() only when the value differs.
    void setFraction(double fraction);
    // Qt may call this on the render thread while the GUI thread waits, so it should only read the
    // members.
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_fraction = 0;
    QColor m_track, m_from, m_to, m_ticks;
};

// Two rings that grow out of the dial when a test is done.
class SpeedBurstPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress MEMBER m_progress NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
public:
    explicit SpeedBurstPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_progress = 0;
    QColor m_color;
};

// A metric tile's small chart.
class SpeedSparklinePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList samples READ samples WRITE setSamples NOTIFY changed)
    Q_PROPERTY(double progress MEMBER m_progress NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(bool relative MEMBER m_relative NOTIFY changed)
public:
    explicit SpeedSparklinePainter(QQuickItem* parent = nullptr);
    QVariantList samples() const;
    // QML hands over a QVariantList, but the item stores plain doubles, so reading and writing
    // both convert.
    void setSamples(const QVariantList& samples);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QList<double> m_samples;
    double m_progress = 0;
    QColor m_color;
    bool m_relative = false;
};

} // namespace vorn
