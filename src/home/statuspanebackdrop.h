#pragma once

#include "look/driftingbackdrop.h"

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace vorn {

// The phase levels the desktop pane's backdrop is painted with; t is the
// 60 s clock in seconds.
struct PaneBackdropLevels {
    double t = 0;
    double glow = 0.13;
    double busy = 0;
    double level = 0;
    bool operator==(const PaneBackdropLevels&) const = default;
};

struct PaneBackdropColours {
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor primaryContainer;
    QColor primary;
    bool operator==(const PaneBackdropColours&) const = default;
};

struct PaneGlow {
    QPointF centre;
    double radius = 0;
    double opacity = 0;
};

struct PaneWaveBand {
    QPolygonF outline; // from (0, h) through the wave to (w, h)
    double top = 0; // where its gradient starts
    double opacity = 0;
};

inline constexpr int kPaneLobeCount = 6;

PaneGlow paneGlow(QSizeF size, const PaneBackdropLevels& levels);
// Floating shape i (0..5) is one fixed outline around the origin, turned,
// scaled and moved by the clock.
QPolygonF paneLobeOutline(int i);
SpritePlace paneLobePlace(int i, QSizeF size, const PaneBackdropLevels& levels);
// The half side of the box that holds the fixed outline.
double paneLobeReach(int i);
// The closed outline of floating shape i (0..5) as drawn.
QPolygonF paneLobe(int i, QSizeF size, const PaneBackdropLevels& levels);
double paneLobeOpacity(const PaneBackdropLevels& levels);
// Band 0 lies behind band 1. Each band's phase runs whole turns in the 60 s
// clock, so the picture joins up when the clock repeats.
PaneWaveBand paneWaveBand(int band, QSizeF size, const PaneBackdropLevels& levels);
// The top colour of the background gradient.
QColor paneBackdropTop(const PaneBackdropColours& colours, double level);

// The background gradient and the glow: what does not move with the clock.
void paintPaneBase(
    QPainter& painter, QSizeF size, const PaneBackdropLevels& levels, const PaneBackdropColours& colours);
void paintPaneWaves(QPainter& painter, QSizeF size, const PaneBackdropLevels& levels, const QColor& primary);
// The whole picture in one pass, as the layers of the item add up to.
void paintPaneBackdrop(QPainter& painter, QSizeF size, const PaneBackdropLevels& levels,
    const PaneBackdropColours& colours);

// The two wave bands as triangle strips for the scene graph: per column a
// vertex on the crest and one on the pane's bottom edge (following its
// rounded corners), each with its colour premultiplied, plus a one-pixel
// fade above the crest that stands in for antialiasing.
struct PaneWaveVertex {
    float x;
    float y;
    QColor colour; // not premultiplied
};
QList<PaneWaveVertex> paneWaveStrip(
    int band, QSizeF size, const PaneBackdropLevels& levels, const QColor& primary, double cornerRadius);
QList<PaneWaveVertex> paneWaveFringe(int band, QSizeF size, const PaneBackdropLevels& levels, const QColor& primary);

// A soft shadow around a circle of the given radius: the colour holds to
// radius + spread − blur / 2 and fades out by radius + spread + blur / 2.
void paintCircleShadow(QPainter& painter, QSizeF size, double radius, double blur, double spread, const QColor& colour);

// The busy arc inside the power button: 4.4 rad of a 4 px stroke whose colour
// sweeps in from transparent.
void paintBusyArc(QPainter& painter, QSizeF size, const QColor& colour);

// The desktop pane's backdrop: the gradient and glow as one picture painted
// again only when the phase levels or colours change, the six shapes painted
// once and moved by transforms, and the waves as geometry made each frame.
class StatusPaneBackdropPainter : public DriftingBackdrop {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY levelsChanged)
    Q_PROPERTY(double glow READ glow WRITE setGlow NOTIFY levelsChanged)
    Q_PROPERTY(double busy READ busy WRITE setBusy NOTIFY levelsChanged)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelsChanged)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER m_surfaceContainerLow WRITE setSurfaceContainerLow NOTIFY coloursChanged)
    Q_PROPERTY(QColor surfaceContainer MEMBER m_surfaceContainer WRITE setSurfaceContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor primaryContainer MEMBER m_primaryContainer WRITE setPrimaryContainer NOTIFY coloursChanged)
    Q_PROPERTY(QColor primary MEMBER m_primary WRITE setPrimary NOTIFY coloursChanged)
    // The pane's rounded clip.
    Q_PROPERTY(double radius MEMBER m_radius WRITE setRadius NOTIFY coloursChanged)
public:
    explicit StatusPaneBackdropPainter(QQuickItem* parent = nullptr);

    double t() const { return m_levels.t; }
    double glow() const { return m_levels.glow; }
    double busy() const { return m_levels.busy; }
    double level() const { return m_levels.level; }
    void setT(double value);
    void setGlow(double value) { setField(&PaneBackdropLevels::glow, value); }
    void setBusy(double value) { setField(&PaneBackdropLevels::busy, value); }
    void setLevel(double value) { setField(&PaneBackdropLevels::level, value); }
    void setSurfaceContainerLow(const QColor& c) { setColour(m_surfaceContainerLow, c); }
    void setSurfaceContainer(const QColor& c) { setColour(m_surfaceContainer, c); }
    void setPrimaryContainer(const QColor& c) { setColour(m_primaryContainer, c); }
    void setPrimary(const QColor& c);
    void setRadius(double radius);

Q_SIGNALS:
    void levelsChanged();
    void coloursChanged();

protected:
    void paintBase(QPainter& painter, QSizeF size) const override;
    int spriteCount() const override { return kPaneLobeCount; }
    QSizeF spriteSize(int index) const override;
    void paintSprite(int index, QPainter& painter) const override;
    SpritePlace spritePlace(int index, QSizeF size) const override;
    void updateOverlay(QSGNode* overlay, QSizeF size) override;

private:
    void setField(double PaneBackdropLevels::*field, double value);
    void setColour(QColor& field, const QColor& value);
    PaneBackdropColours colours() const;

    PaneBackdropLevels m_levels;
    QColor m_surfaceContainerLow;
    QColor m_surfaceContainer;
    QColor m_primaryContainer;
    QColor m_primary;
    double m_radius = 0;
};

// The power button's shadow, centred in the item.
class CircleShadowPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY shadowChanged)
    Q_PROPERTY(double circleRadius MEMBER m_circleRadius NOTIFY shadowChanged)
    Q_PROPERTY(double blur MEMBER m_blur NOTIFY shadowChanged)
    Q_PROPERTY(double spread MEMBER m_spread NOTIFY shadowChanged)
public:
    explicit CircleShadowPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void shadowChanged();

private:
    QColor m_color;
    double m_circleRadius = 0;
    double m_blur = 0;
    double m_spread = 0;
};

class BusyArcPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit BusyArcPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void colorChanged();

private:
    QColor m_color;
};

} // namespace vorn
