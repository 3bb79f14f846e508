#pragma once

#include "look/colorscheme.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>

class QPainter;

namespace vorn {

// One snow dot of the festive overlay.
struct Particle {
    double x = 0; // start, fraction of the width
    double y = 0; // start, fraction of the height
    int speed = 1; // falls through the height per cycle
    double sway = 0; // amplitude, fraction of the width
    int swayFrequency = 1; // periods per cycle
    double phase = 0;
    double radius = 0; // px before the size factor
    double alpha = 0;
};

// The fixed generator of the decorative painters: a 32-bit Mersenne twister
// whose doubles are its outputs over 2^32, so the same seed gives the same
// values on every platform.
class DecorRandom {
public:
    explicit DecorRandom(std::uint32_t seed);
    double next(); // uniform in [0, 1)
    int below(int n); // uniform in 0..n-1

private:
    std::uint32_t m_state[624];
    int m_index = 624;
};

inline constexpr std::uint32_t kParticleSeed = 20261204;
inline constexpr int kParticleCount = 80;
inline constexpr std::chrono::milliseconds kParticleCycle = std::chrono::seconds(36);

// The 80 particles, made once per process from kParticleSeed.
const QList<Particle>& particleField();
// How many dots a width shows: width / 12, within 10..80.
int particleCountFor(double width);
// 1 from 200 px wide, else 0.55.
double particleSizeFactor(double width);
// x modulo 1 in [0, 1), also for negative x.
double wrapUnit(double x);
// The dot's centre at cycle value t in a w × h area.
QPointF particlePosition(const Particle& particle, double t, QSizeF size);
// Near-white on dark schemes; grey and fainter on light ones.
QColor particleColor(const Particle& particle, bool dark);
void paintParticles(QPainter& painter, QSizeF size, double t, bool dark);

// The snow's clock: a 36 s cycle that starts at 0.35, runs only while
// nothing scrolls and reduced motion is off, and stays where it stopped.
class ParticleOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool scrolling READ scrolling WRITE setScrolling NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputsChanged)
public:
    static constexpr double kInitialValue = 0.35;

    explicit ParticleOverlayState(QObject* parent = nullptr);

    double value() const { return m_value; }
    bool running() const { return m_running; }
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool scrolling);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // Shown at all (a festive palette); hidden snow does not run.
    bool active() const { return m_active; }
    void setActive(bool active);

    // Moves the cycle on by ms while running (the frame timer does it).
    void advance(double ms);
    void setFrameTimerEnabled(bool enabled);

Q_SIGNALS:
    void valueChanged();
    void runningChanged();
    void inputsChanged();

private:
    void synchronise();

    QTimer m_timer;
    QElapsedTimer m_wall;
    double m_value = kInitialValue;
    bool m_running = false;
    bool m_scrolling = false;
    bool m_reduceMotion = false;
    bool m_active = true;
    bool m_frameTimer = true;
};

// Whether the root view shows the snow: a festive palette while the
// device's own colours are off.
bool showsFestiveSnow(const QString& paletteId, bool deviceColors);

class FestiveSnow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Of the controller's stored settings; revision only makes QML ask again.
    Q_INVOKABLE static bool shownFor(QObject* controller, int revision = 0);
};

// Paints the snow at a cycle value.
class ParticlePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDark WRITE setDark NOTIFY changed)
public:
    explicit ParticlePainter(QQuickItem* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_value = ParticleOverlayState::kInitialValue;
    bool m_dark = false;
};

// A miniature of the home screen in a scheme's colours, with nine fixed
// snow dots for festive palettes.
void paintPalettePreview(QPainter& painter, QSizeF size, const ColorScheme& scheme, bool festive);

// The preview of one palette: by its id (and the custom seed for "custom"),
// light or dark.
class PalettePreviewPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString paletteId READ paletteId WRITE setPaletteId NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor customSeed READ customSeed WRITE setCustomSeed NOTIFY changed)
    Q_PROPERTY(bool festive READ festive NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
public:
    explicit PalettePreviewPainter(QQuickItem* parent = nullptr);

    QString paletteId() const { return m_paletteId; }
    void setPaletteId(const QString& id);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QColor customSeed() const { return m_customSeed; }
    void setCustomSeed(const QColor& seed);
    bool festive() const;
    const ColorScheme& scheme() const { return m_scheme; }
    QColor surface() const;
    QColor outlineVariant() const;
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    QString m_paletteId;
    bool m_dark = false;
    QColor m_customSeed = QColor::fromRgba(0xFF7B2CBF);
    ColorScheme m_scheme;
};

} // namespace vorn
