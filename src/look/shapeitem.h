/*
 * Declares the QML items that draw the look's shapes and progress indicators, together with the
 * style record behind the progress bar. Each item shares one changed() signal among its
 * properties, so a change to one of them makes QML bindings on the others re-evaluate too. Time
 * does not run inside the items: the phase, sweep and value are written from outside, and the
 * morphing item follows a separate animation object. The progress bar's drawing is a free
 * function, so it can also be used with a painter that belongs to no item.
 */
#pragma once

#include "look/shapemorph.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

// A shape of the catalogue (by name) or an icon shape (by id), filled and
// stretched over the item.
class ShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY changed)
    Q_PROPERTY(QString iconShapeId READ iconShapeId WRITE setIconShapeId NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit ShapeItem(QQuickItem* parent = nullptr);
    QString shape() const { return m_shape; }
    void setShape(const QString& shape);
    QString iconShapeId() const { return m_iconShapeId; }
    void setIconShapeId(const QString& id);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QString m_shape = QStringLiteral("circle");
    // Empty means that m_shape decides what is drawn.
    QString m_iconShapeId;
    QColor m_color = Qt::black;
};

// The loader's morphing shape: the animation's current morph at its
// progress, turned by its rotation, scaled by the shorter side and centred.
class MorphShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::ShapeMorphAnimation* animation READ animation WRITE setAnimation NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY changed)
public:
    explicit MorphShapeItem(QQuickItem* parent = nullptr);
    ShapeMorphAnimation* animation() const { return m_animation; }
    void setAnimation(ShapeMorphAnimation* animation);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double scaleFactor() const { return m_scale; }
    void setScaleFactor(double scale);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    // The item does not own the animation. QPointer turns null when the object is destroyed, which
    // paint() checks for.
    QPointer<ShapeMorphAnimation> m_animation;
    // Handle of the repaint connection to the current animation, kept so that setAnimation() can
    // cut exactly that one.
    QMetaObject::Connection m_tick;
    QColor m_color = Qt::black;
    // Side of the shape's unit square as a fraction of the item's shorter side; 1 fills it.
    double m_scale = 1;
};

// The light spinner: a filled ring with seven soft waves that turns once per
// cycle of value and deepens and flattens its waves twice.
class CookieSpinnerItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit CookieSpinnerItem(QQuickItem* parent = nullptr);
    double value() const { return m_value; }
    // The value is not clamped. Only its fractional part shows in the picture, because turn and
    // wave depth both repeat after a whole unit, so wrapping from 1 to 0 is seamless.
    void setValue(double value);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_value = 0;
    QColor m_color = Qt::black;
};

// Everything the drawing needs besides the size. Setters of WavyProgressItem can copy it, change
// one field and hand it to restyle().
struct WavyProgressStyle {
    std::optional<double> value; // nothing: indeterminate
    QColor color;
    QColor trackColor;
    double phase = 0; // wave clock, 0 to 1 per 1000 ms
    double sweep = 0; // indeterminate clock, 0 to 1 per 1750 ms
    // Holds the wave still by ignoring phase; sweep still moves an indeterminate bar.
    bool animationsDisabled = false;
};

// Draws in the rectangle from the painter's origin to size, and nothing if the width is not
// positive. It changes the painter's pen, brush and antialiasing hint without restoring them.
void paintWavyProgress(QPainter& painter, QSizeF size, const WavyProgressStyle& style);

// The linear progress bar with a wavy active track.
class WavyProgressItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate WRITE setIndeterminate NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY changed)
    Q_PROPERTY(double sweep READ sweep WRITE setSweep NOTIFY changed)
    Q_PROPERTY(bool animationsDisabled READ animationsDisabled WRITE setAnimationsDisabled NOTIFY changed)
public:
    explicit WavyProgressItem(QQuickItem* parent = nullptr);
    // Reads 0 while indeterminate, even though the last number written is still held in
    // m_lastValue.
    double value() const { return m_style.value.value_or(0); }
    void setValue(double value);
    bool indeterminate() const { return !m_style.value; }
    void setIndeterminate(bool indeterminate);
    QColor color() const { return m_style.color; }
    void setColor(const QColor& color);
    QColor trackColor() const { return m_style.trackColor; }
    void setTrackColor(const QColor& color);
    double phase() const { return m_style.phase; }
    void setPhase(double phase);
    double sweep() const { return m_style.sweep; }
    void setSweep(double sweep);
    bool animationsDisabled() const { return m_style.animationsDisabled; }
    void setAnimationsDisabled(bool disabled);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    // Stores the style, signals and repaints without comparing, so a caller that wants to skip
    // unchanged values must check first. The two clock setters bypass it to avoid needless
    // repaints.
    void restyle(const WavyProgressStyle& style);

    // Starts as a determinate bar at 0; the leading 0.0 fills the optional.
    WavyProgressStyle m_style { 0.0, Qt::black, Qt::gray };
    // The value to return to when the indeterminate state ends.
    double m_lastValue = 0;
};

} // namespace vorn
