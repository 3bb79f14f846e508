/*
 * Draws falling dots whose positions depend only on a cycle value, and a small palette preview
 * with a few still dots. A seeded generator fills one shared table once, and each paint works out
 * positions from that table and the value, so no dot keeps state between frames.
 * ParticleOverlayState moves a value on while its three inputs allow it, and ParticlePainter
 * repaints when it is given a different one. The preview turns a palette id, brightness and seed
 * into a ColorScheme and lays the miniature out in fractions of the item's size.
 */
#include "look/particlefield.h"

#include "look/looksource.h"
#include "store/settingsstore.h"
#include "look/palettepreset.h"
#include "store/settingsstore.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr std::uint32_t kPreviewSeed = 7;

QColor roleColor(const ColorScheme& scheme, ColorRole role, double opacity = 1)
{
    QColor color = QColor::fromRgba(scheme[role]);
    // The opacity scales the alpha the role already has: a role at 0.5 drawn with 0.6 ends at 0.3.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// A rounded rectangle by its centre whose ends are fully round.
void fillPill(QPainter& painter, QPointF centre, double height, double width, const QColor& color)
{
    QPainterPath path;
    const double radius = std::min(height, width) / 2;
    path.addRoundedRect(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), radius, radius);
    painter.fillPath(path, color);
}

void fillCircle(QPainter& painter, QPointF centre, double radius, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

DecorRandom::DecorRandom(std::uint32_t seed)
{
    // Each word derives from the one before it, so the seed fixes the whole state. m_index starts
    // at 624, which makes the first next() refill the state before it hands out a word.
    m_state[0] = seed;
    for (int i = 1; i < 624; ++i)
        m_state[i] = 1812433253U * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + std::uint32_t(i);
}

double DecorRandom::next()
{
    if (m_index >= 624) {
        // The refill works in place and in ascending order. Once i + 397 or i + 1 passes 623, the
        // index wraps to words already renewed in this pass. The sequence depends on that, so the
        // loop must not be reordered.
        for (int i = 0; i < 624; ++i) {
            const std::uint32_t y = (m_state[i] & 0x80000000U) | (m_state[(i + 1) % 624] & 0x7fffffffU);
            m_state[i] = m_state[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1U) ? 0x9908b0dfU : 0U);
        }
        m_index = 0;
    }
    std::uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return double(y) / 4294967296.0;
}

int DecorRandom::below(int n)
{
    // With n = 3, a draw of 0.5 gives int(1.5) = 1. n must be at least 1, since 0 would return -1.
    return std::min(n - 1, int(next() * n));
}

const QList<Particle>& particleField()
{
    static const QList<Particle> field = [] {
        DecorRandom random(kParticleSeed);
        QList<Particle> particles;
        particles.reserve(kParticleCount);
        for (int i = 0; i < kParticleCount; ++i) {
            // Eight values are drawn per particle in this order. Adding or removing a draw shifts
            // the values of all later particles.
            Particle p;
            p.x = random.next();
            p.y = random.next();
            // Whole numbers for speed and swayFrequency bring a dot to the same place at t = 1 as
            // at t = 0, so the cycle restarts without a jump.
            p.speed = 1 + random.below(3);
            p.sway = 0.008 + 0.025 * random.next();
            p.swayFrequency = 1 + random.below(2);
            p.phase = kTwoPi * random.next();
            p.radius = 0.8 + 2.4 * random.next();
            p.alpha = 0.28 + 0.42 * random.next();
            particles.append(p);
        }
        return particles;
    }();
    return field;
}

int particleCountFor(double width)
{
    // 360 gives 30, 100 gives 8 and is raised to 10, 1200 gives 100 and is cut to 80. The upper
    // bound also keeps the index in paintParticles() inside the table.
    return std::clamp(int(std::lround(width / 12)), 10, kParticleCount);
}

double particleSizeFactor(double width)
{
    return width >= 200 ? 1.0 : 0.55;
}

double wrapUnit(double x)
{
    // floor rounds negatives down too, so -0.25 becomes -0.25 + 1 = 0.75. For a tiny negative such
    // as -1e-20 the subtraction rounds to exactly 1, which the next line turns into 0.
    const double wrapped = x - std::floor(x);
    return wrapped >= 1 ? 0 : wrapped;
}

QPointF particlePosition(const Particle& p, double t, QSizeF size)
{
    const double across = wrapUnit(p.x + std::sin(kTwoPi * t * p.swayFrequency + p.phase) * p.sway);
    // With y = 0.5, speed 2 and t = 0.35, the sum 1.2 wraps to 0.2; at height 780 that is 0.2 *
    // 800 - 10 = 150. The 20 px of extra travel put the jump from bottom to top out of view.
    const double down = wrapUnit(p.y + p.speed * t);
    // Dots enter 10 px above the top and leave 10 px below the bottom.
    return { across * size.width(), down * (size.height() + 20) - 10 };
}

QColor particleColor(const Particle& p, bool dark)
{
    QColor color = dark ? QColor(245, 245, 245) : QColor(96, 96, 96);
    color.setAlphaF(dark ? p.alpha : p.alpha * 0.78);
    return color;
}

void paintParticles(QPainter& painter, QSizeF size, double t, bool dark)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const int count = particleCountFor(size.width());
    const double factor = particleSizeFactor(size.width());
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<Particle>& field = particleField();
    for (int i = 0; i < count; ++i)
        fillCircle(
            painter, particlePosition(field[i], t, size), field[i].radius * factor, particleColor(field[i], dark));
}

ParticleOverlayState::ParticleOverlayState(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // restart() returns the time since the last tick and begins the next span, so a late tick
        // moves the value further instead of slowing the snow.
        const double ms = double(m_wall.restart());
        advance(ms);
    });
    synchronise();
}

void ParticleOverlayState::setScrolling(bool scrolling)
{
    if (m_scrolling == scrolling)
        return;
    m_scrolling = scrolling;
    Q_EMIT inputsChanged();
    synchronise();
}

void ParticleOverlayState::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT inputsChanged();
    synchronise();
}

void ParticleOverlayState::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT inputsChanged();
    synchronise();
}

void ParticleOverlayState::setFrameTimerEnabled(bool enabled)
{
    // This switches only the timer. running() can stay true with it off, and advance() then moves
    // the value when called by hand.
    m_frameTimer = enabled;
    synchronise();
}

void ParticleOverlayState::advance(double ms)
{
    if (!m_running || ms <= 0)
        return;
    // 18000 ms is half the 36000 ms cycle: 0.35 becomes 0.85, and 9000 ms more gives 1.1, wrapped
    // to 0.1.
    m_value = wrapUnit(m_value + ms / double(kParticleCycle.count()));
    Q_EMIT valueChanged();
}

void ParticleOverlayState::synchronise()
{
    const bool run = m_active && !m_reduceMotion && !m_scrolling;
    if (run != m_running) {
        m_running = run;
        Q_EMIT runningChanged();
    }
    if (m_running && m_frameTimer) {
        // A timer that is already going is left alone, because restarting m_wall would lose the
        // time since the last tick. On a fresh start m_wall begins anew, so the pause is not
        // counted.
        if (!m_timer.isActive()) {
            m_wall.start();
            m_timer.start();
        }
    } else {
        m_timer.stop();
    }
}

bool showsFestiveSnow(const QString& paletteId, bool deviceColors)
{
    return !deviceColors && paletteId != kCustomPaletteId && palettePresetById(paletteId).festive;
}

bool FestiveSnow::shownFor(QObject* controller, int)
{
    const LookSource* source = lookSourceOf(controller);
    return source && showsFestiveSnow(source->lookSettings().palette(), source->lookSettings().androidColors());
}

ParticlePainter::ParticlePainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
}

void ParticlePainter::setValue(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
    Q_EMIT changed();
}

void ParticlePainter::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT changed();
}

void ParticlePainter::paint(QPainter* painter)
{
    paintParticles(*painter, size(), m_value, m_dark);
}

void paintPalettePreview(QPainter& painter, QSizeF size, const ColorScheme& scheme, bool festive)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);

    // Connect button with its pause bars.
    const double f = 0.36 * w;
    // Positions build downwards from the button. For 100 by 200, f = 36, top = 14, y1 = 14 + 36 +
    // 14 = 64 and y2 = 64 + 20 = 84. Changing a step moves what follows it, except the navigation
    // bar, which is fixed at 0.92 h.
    const double top = 0.07 * h;
    QPainterPath button;
    button.addRoundedRect(QRectF(w / 2 - f / 2, top, f, f), 0.32 * f, 0.32 * f);
    painter.fillPath(button, roleColor(scheme, ColorRole::primary));
    const double barOffset = 1.1 * 0.09 * f;
    for (const double x : { w / 2 - barOffset, w / 2 + barOffset })
        fillPill(painter, QPointF(x, top + f / 2), 0.28 * f, 0.09 * f, roleColor(scheme, ColorRole::onPrimary));

    // Title and subtitle.
    const double y1 = top + f + 0.07 * h;
    fillPill(painter, QPointF(w / 2, y1), 0.022 * h, 0.46 * w, roleColor(scheme, ColorRole::onSurface, 0.85));
    fillPill(painter, QPointF(w / 2, y1 + 0.035 * h), 0.018 * h, 0.28 * w,
        roleColor(scheme, ColorRole::onSurfaceVariant, 0.6));

    // The wave, then its end marks.
    const double y2 = y1 + 0.1 * h;
    QPainterPath wave;
    // One point per pixel. A full period takes 2π * 0.022 w, about 0.138 w, so the 0.62 w span
    // holds about four and a half waves.
    for (double x = 0.1 * w; x <= 0.72 * w; x += 1) {
        const QPointF point(x, y2 + 0.011 * h * std::sin((x - 0.1 * w) / (0.022 * w)));
        if (wave.elementCount() == 0)
            wave.moveTo(point);
        else
            wave.lineTo(point);
    }
    QPen pen(roleColor(scheme, ColorRole::primary), 0.012 * h);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(wave, pen);
    fillPill(painter, QPointF(0.82 * w, y2), 0.012 * h, 0.1 * w, roleColor(scheme, ColorRole::onSurfaceVariant, 0.5));
    fillCircle(painter, QPointF(0.87 * w, y2), 0.01 * h, roleColor(scheme, ColorRole::primary));

    // Two location cards.
    const double cardWidth = 0.84 * w;
    const double left = 0.08 * w;
    const double cardHeight = 0.12 * h;
    for (int k = 0; k < 2; ++k) {
        const double cardTop = y2 + 0.055 * h + k * (0.015 * h + cardHeight);
        QPainterPath card;
        card.addRoundedRect(QRectF(left, cardTop, cardWidth, cardHeight), 0.025 * h, 0.025 * h);
        painter.fillPath(
            card, roleColor(scheme, k == 0 ? ColorRole::secondaryContainer : ColorRole::surfaceContainerHigh));
        const double m = cardTop + cardHeight / 2;
        fillCircle(painter, QPointF(left + 0.55 * cardHeight, m), 0.27 * cardHeight,
            roleColor(scheme, k == 0 ? ColorRole::tertiaryContainer : ColorRole::primaryContainer));
        // fillPill() takes centres, so a changed width needs a changed centre to keep the left
        // edges in line: 0.4 - 0.3 / 2 and 0.33 - 0.16 / 2 are both 0.25 of the card width.
        fillPill(painter, QPointF(left + 0.4 * cardWidth, m - 0.12 * cardHeight), 0.12 * cardHeight, 0.3 * cardWidth,
            roleColor(scheme, ColorRole::onSurface, 0.8));
        fillPill(painter, QPointF(left + 0.33 * cardWidth, m + 0.14 * cardHeight), 0.1 * cardHeight, 0.16 * cardWidth,
            roleColor(scheme, ColorRole::onSurface, 0.6));
        fillPill(painter, QPointF(left + 0.47 * cardWidth, m + 0.14 * cardHeight), 0.1 * cardHeight, 0.08 * cardWidth,
            roleColor(scheme, ColorRole::onSurface, 0.6));
        fillCircle(painter, QPointF(left + cardWidth - 0.5 * cardHeight, m), 0.18 * cardHeight,
            roleColor(scheme, ColorRole::onSurfaceVariant, 0.35));
    }

    // Navigation bar.
    const double y3 = 0.92 * h;
    fillPill(painter, QPointF(0.25 * w, y3), 0.03 * h, 0.25 * w, roleColor(scheme, ColorRole::secondaryContainer));
    fillCircle(painter, QPointF(0.2 * w, y3), 0.012 * h, roleColor(scheme, ColorRole::onSecondaryContainer));
    fillPill(painter, QPointF(0.3 * w, y3), 0.012 * h, 0.1 * w, roleColor(scheme, ColorRole::onSecondaryContainer));
    for (const double x : { 0.6 * w, 0.85 * w })
        fillCircle(painter, QPointF(x, y3), 0.012 * h, roleColor(scheme, ColorRole::onSurfaceVariant));

    if (festive) {
        // A new generator each time: the dots never move.
        DecorRandom random(kPreviewSeed);
        QColor white(255, 255, 255);
        white.setAlphaF(0.75);
        for (int i = 0; i < 9; ++i) {
            // x and y are drawn in separate statements because C++ leaves the evaluation order of
            // function arguments open, and the dots should come out alike everywhere.
            const double x = random.next() * w;
            const double y = random.next() * h;
            fillCircle(painter, QPointF(x, y), 0.8 + 1.4 * random.next(), white);
        }
    }
}

PalettePreviewPainter::PalettePreviewPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    rebuild();
}

void PalettePreviewPainter::setPaletteId(const QString& id)
{
    if (m_paletteId == id)
        return;
    m_paletteId = id;
    rebuild();
}

void PalettePreviewPainter::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    rebuild();
}

void PalettePreviewPainter::setCustomSeed(const QColor& seed)
{
    if (m_customSeed == seed)
        return;
    m_customSeed = seed;
    rebuild();
}

bool PalettePreviewPainter::festive() const
{
    return m_paletteId != kCustomPaletteId && palettePresetById(m_paletteId).festive;
}

QColor PalettePreviewPainter::surface() const
{
    return QColor::fromRgba(m_scheme[ColorRole::surface]);
}

QColor PalettePreviewPainter::outlineVariant() const
{
    return QColor::fromRgba(m_scheme[ColorRole::outlineVariant]);
}

void PalettePreviewPainter::rebuild()
{
    const ColorScheme scheme
        = paletteScheme(m_paletteId, m_dark ? Brightness::dark : Brightness::light, qint64(m_customSeed.rgba()));
    // Repainted only when the scheme really changed.
    if (scheme != m_scheme) {
        m_scheme = scheme;
        update();
    }
    // Emitted even when the scheme stays equal, since the properties written by the setters also
    // notify through changed().
    Q_EMIT changed();
}

void PalettePreviewPainter::paint(QPainter* painter)
{
    paintPalettePreview(*painter, size(), m_scheme, festive());
}

} // namespace vorn
