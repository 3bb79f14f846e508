#pragma once

#include "config/location.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <utility>

class QPainter;

namespace vorn {

// The picture over the chain builder: stations "Ты", "Вход", "Выход",
// "Интернет" joined by three links. Everything is derived from the two ends
// and the builder's flow and success values on each drawing.

inline constexpr int kChainStationCount = 4;
inline constexpr int kChainLinkCount = 3;
inline constexpr double kChainStationSize = 52;
// The comet runs between the centres of the first and last stations.
inline constexpr double kChainCometY = kChainStationSize / 2;
inline constexpr double kChainCometInset = kChainStationSize / 2;
// How far a badge's ring reaches past the badge: its growth plus its widest stroke.
inline constexpr double kChainBadgeRingReach = 20;

// Station 0 is always lit, the end stations when their end is chosen, the
// last one with the exit.
bool chainStationLit(int station, bool hasEntry, bool hasExit);
// Link 0 with the entry, link 1 with both ends, link 2 with the exit.
bool chainLinkLit(int link, bool hasEntry, bool hasExit);
// Each link's dots run a third of a turn after those of the link before it.
double chainLinkPhase(int link, double flowValue);
// Dots run only once the link is (all but) full and the flow is running.
bool chainLinkFlowing(double progress, bool flowRunning);
// Pops station i as the comet passes it at v = i / 3; 1 outside the run.
double chainStationScale(int station, double successValue, bool successRunning);

// A link's line from A to B, along its middle.
struct ChainLinkLine {
    QPointF a;
    QPointF b;
    QPointF at(double s) const { return a + (b - a) * s; }
};
ChainLinkLine chainLinkLine(QSizeF size);

struct ChainFlowDot {
    QPointF centre;
    double brightness = 0; // sin(π s): bright mid-link, gone at the ends
};
// The two dots half a link apart.
std::array<ChainFlowDot, 2> chainFlowDots(QSizeF size, double phase);

struct ChainCircle {
    QPointF centre;
    double radius = 0;
    double opacity = 0;
    bool core = false; // in the core colour instead of the comet's
};
struct ChainRing {
    QPointF centre;
    double radius = 0;
    double strokeWidth = 0;
    double opacity = 0;
};

double chainCometHeadX(double t, double width, double inset);
// The tail's horizontal span, from its faded end to the head.
std::pair<double, double> chainCometTail(double t, double width, double inset);
// Outer glow first, core last.
std::array<ChainCircle, 3> chainCometHead(double t, double width, double y, double inset);
// The ring at the last station in the run's final 15 %.
std::optional<ChainRing> chainCometRing(double t, double width, double y, double inset);
// The ring a new end badge sends out, around a badge of the given width in the middle of size.
std::optional<ChainRing> chainBadgeRing(double v, QSizeF size, double badgeWidth);

struct ChainLinkInputs {
    double progress = 0;
    double phase = 0;
    bool flowing = false;
    QColor track;
    QColor fill;
    QColor glow;
};
struct ChainCometInputs {
    double t = 0;
    double y = kChainCometY;
    double inset = kChainCometInset;
    QColor colour;
    QColor core;
};
struct ChainRingInputs {
    double progress = 0;
    QColor colour;
};

// Whether a change of inputs has to redraw: only what moves on animation
// ticks, and the colours that follow the theme with them.
bool chainLinkNeedsRepaint(const ChainLinkInputs& before, const ChainLinkInputs& after);
bool chainCometNeedsRepaint(const ChainCometInputs& before, const ChainCometInputs& after);
bool chainRingNeedsRepaint(const ChainRingInputs& before, const ChainRingInputs& after);

void paintChainLink(QPainter& painter, QSizeF size, const ChainLinkInputs& inputs);
void paintChainComet(QPainter& painter, QSizeF size, const ChainCometInputs& inputs);
// The painter item is the badge grown by kChainBadgeRingReach on each side.
void paintChainRing(QPainter& painter, QSizeF size, const ChainRingInputs& inputs);

// A soft glow of a rounded box centred in size, drawn as the box's shadow
// with the given blur and spread (negative tucks it under the box).
void paintChainStationGlow(
    QPainter& painter, QSizeF size, QSizeF box, double radius, double blur, double spread, const QColor& colour);

// One end as the diagram reads it: a map of name, displayName and
// countryCode, or null when the end is not chosen.
QVariant chainDiagramEnd(const std::optional<Location>& location, const QMap<QString, QString>& exitCountries);

// The rules above for QML.
class ChainDiagramRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double badgeRingReach READ badgeRingReach CONSTANT)
public:
    using QObject::QObject;

    static double badgeRingReach() { return kChainBadgeRingReach; }

    Q_INVOKABLE static bool stationLit(int station, bool hasEntry, bool hasExit)
    {
        return chainStationLit(station, hasEntry, hasExit);
    }
    Q_INVOKABLE static bool linkLit(int link, bool hasEntry, bool hasExit)
    {
        return chainLinkLit(link, hasEntry, hasExit);
    }
    Q_INVOKABLE static double linkPhase(int link, double flowValue) { return chainLinkPhase(link, flowValue); }
    Q_INVOKABLE static bool linkFlowing(double progress, bool flowRunning)
    {
        return chainLinkFlowing(progress, flowRunning);
    }
    Q_INVOKABLE static double stationScale(int station, double successValue, bool successRunning)
    {
        return chainStationScale(station, successValue, successRunning);
    }
};

// A painted item drawn from one value of inputs, redrawn only when its rule
// says the new inputs look different.
template <typename Inputs> class ChainInputsPainter : public QQuickPaintedItem {
public:
    using NeedsRepaint = bool (*)(const Inputs&, const Inputs&);
    using Paint = void (*)(QPainter&, QSizeF, const Inputs&);

    ChainInputsPainter(NeedsRepaint needsRepaint, Paint paint, QQuickItem* parent)
        : QQuickPaintedItem(parent)
        , m_needsRepaint(needsRepaint)
        , m_paint(paint)
    {
    }
    void paint(QPainter* painter) override { m_paint(*painter, size(), m_inputs); }
    const Inputs& inputs() const { return m_inputs; }

protected:
    // Whether the input changed at all.
    template <typename T> bool set(T Inputs::*field, const T& value)
    {
        if (m_inputs.*field == value)
            return false;
        Inputs next = m_inputs;
        next.*field = value;
        if (m_needsRepaint(m_inputs, next))
            update();
        m_inputs = next;
        return true;
    }

private:
    NeedsRepaint m_needsRepaint;
    Paint m_paint;
    Inputs m_inputs;
};

using ChainLinkPainterBase = ChainInputsPainter<ChainLinkInputs>;
using ChainCometPainterBase = ChainInputsPainter<ChainCometInputs>;
using ChainRingPainterBase = ChainInputsPainter<ChainRingInputs>;

class ChainLinkPainter : public ChainLinkPainterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY inputsChanged)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY inputsChanged)
    Q_PROPERTY(bool flowing READ flowing WRITE setFlowing NOTIFY inputsChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY inputsChanged)
public:
    explicit ChainLinkPainter(QQuickItem* parent = nullptr)
        : ChainLinkPainterBase(&chainLinkNeedsRepaint, &paintChainLink, parent)
    {
    }

    double progress() const { return inputs().progress; }
    double phase() const { return inputs().phase; }
    bool flowing() const { return inputs().flowing; }
    QColor trackColor() const { return inputs().track; }
    QColor fillColor() const { return inputs().fill; }
    QColor glowColor() const { return inputs().glow; }
    void setProgress(double value) { notify(set(&ChainLinkInputs::progress, value)); }
    void setPhase(double value) { notify(set(&ChainLinkInputs::phase, value)); }
    void setFlowing(bool value) { notify(set(&ChainLinkInputs::flowing, value)); }
    void setTrackColor(const QColor& value) { notify(set(&ChainLinkInputs::track, value)); }
    void setFillColor(const QColor& value) { notify(set(&ChainLinkInputs::fill, value)); }
    void setGlowColor(const QColor& value) { notify(set(&ChainLinkInputs::glow, value)); }

Q_SIGNALS:
    void inputsChanged();

private:
    void notify(bool changed)
    {
        if (changed)
            Q_EMIT inputsChanged();
    }
};

class ChainCometPainter : public ChainCometPainterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY inputsChanged)
    Q_PROPERTY(double lineY READ lineY WRITE setLineY NOTIFY inputsChanged)
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY inputsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor coreColor READ coreColor WRITE setCoreColor NOTIFY inputsChanged)
public:
    explicit ChainCometPainter(QQuickItem* parent = nullptr)
        : ChainCometPainterBase(&chainCometNeedsRepaint, &paintChainComet, parent)
    {
    }

    double progress() const { return inputs().t; }
    double lineY() const { return inputs().y; }
    double inset() const { return inputs().inset; }
    QColor color() const { return inputs().colour; }
    QColor coreColor() const { return inputs().core; }
    void setProgress(double value) { notify(set(&ChainCometInputs::t, value)); }
    void setLineY(double value) { notify(set(&ChainCometInputs::y, value)); }
    void setInset(double value) { notify(set(&ChainCometInputs::inset, value)); }
    void setColor(const QColor& value) { notify(set(&ChainCometInputs::colour, value)); }
    void setCoreColor(const QColor& value) { notify(set(&ChainCometInputs::core, value)); }

Q_SIGNALS:
    void inputsChanged();

private:
    void notify(bool changed)
    {
        if (changed)
            Q_EMIT inputsChanged();
    }
};

class ChainRingPainter : public ChainRingPainterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY inputsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
public:
    explicit ChainRingPainter(QQuickItem* parent = nullptr)
        : ChainRingPainterBase(&chainRingNeedsRepaint, &paintChainRing, parent)
    {
    }

    double progress() const { return inputs().progress; }
    QColor color() const { return inputs().colour; }
    void setProgress(double value) { notify(set(&ChainRingInputs::progress, value)); }
    void setColor(const QColor& value) { notify(set(&ChainRingInputs::colour, value)); }

Q_SIGNALS:
    void inputsChanged();

private:
    void notify(bool changed)
    {
        if (changed)
            Q_EMIT inputsChanged();
    }
};

// The lit station's glow; it follows the box's corner and the lit amount.
class ChainStationGlowPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY glowChanged)
    Q_PROPERTY(double boxSize READ boxSize WRITE setBoxSize NOTIFY glowChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY glowChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY glowChanged)
    Q_PROPERTY(double spread READ spread WRITE setSpread NOTIFY glowChanged)
public:
    explicit ChainStationGlowPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor color() const { return m_color; }
    double boxSize() const { return m_boxSize; }
    double radius() const { return m_radius; }
    double blur() const { return m_blur; }
    double spread() const { return m_spread; }
    void setColor(const QColor& value) { set(m_color, value); }
    void setBoxSize(double value) { set(m_boxSize, value); }
    void setRadius(double value) { set(m_radius, value); }
    void setBlur(double value) { set(m_blur, value); }
    void setSpread(double value) { set(m_spread, value); }

Q_SIGNALS:
    void glowChanged();

private:
    template <typename T> void set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        update();
        Q_EMIT glowChanged();
    }
    QColor m_color;
    double m_boxSize = kChainStationSize;
    double m_radius = 0;
    double m_blur = 0;
    double m_spread = 0;
};

} // namespace vorn
