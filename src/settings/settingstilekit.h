#pragma once

#include "look/springsimulation.h"

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// Four circular corner radii of a tile.
struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;
    bool operator==(const CornerRadii&) const = default;
};

// Corners of tile `index` of a group of `count`: the outer corners of the
// block are large, the joints between tiles small.
CornerRadii settingsGroupCorners(int index, int count);
// The radius a corner softens to when its tile is fully pressed.
double pressedCornerRadius(double rest);
// The press value as the clip uses it: the spring's overshoot past 1 shows,
// but never more than 1.2 and never below 0.
double clampedPressValue(double pressValue);
// The clip's corners at a press value: rest and pressed radii interpolated,
// extrapolated past the pressed ones above 1.
CornerRadii pressedCorners(const CornerRadii& rest, double pressValue);
// A rounded rectangle with a radius per corner, each limited to half the side.
QPainterPath roundedRectPath(const QRectF& rect, const CornerRadii& radii);

// The press animation of one group tile: an unbounded value driven by an
// under-damped spring toward 1 while held and toward 0 after; a new target
// starts from the current value and keeps the current velocity.
class SettingsGroupTileState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double pressValue READ pressValue NOTIFY pressValueChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    static constexpr SpringDescription kPressSpring { 1, 800, 34 };
    static constexpr double kGap = 3; // between the tiles of a group

    explicit SettingsGroupTileState(QObject* parent = nullptr);

    // Read from copies: QML may read the properties while the tile is torn
    // down, after the follower member is already gone.
    double pressValue() const { return m_pressValue; }
    double velocity() const { return m_spring.velocity(); }
    bool running() const { return m_running; }

    Q_INVOKABLE void press() { m_spring.setTarget(1); }
    Q_INVOKABLE void release() { m_spring.setTarget(0); }
    // Moves the spring on by ms (the frame timer does it while running).
    void advance(double ms) { m_spring.advance(ms); }
    void setFrameTimerEnabled(bool enabled) { m_spring.setFrameTimerEnabled(enabled); }

Q_SIGNALS:
    void pressValueChanged();
    void runningChanged();

private:
    SpringFollower m_spring;
    double m_pressValue = 0;
    bool m_running = false;
};

// The corner rule of groups for QML.
class SettingsTileKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double groupGap READ groupGap CONSTANT)
public:
    using QObject::QObject;
    double groupGap() const { return SettingsGroupTileState::kGap; }
    Q_INVOKABLE static double topRadius(int index, int count) { return settingsGroupCorners(index, count).topLeft; }
    Q_INVOKABLE static double bottomRadius(int index, int count)
    {
        return settingsGroupCorners(index, count).bottomLeft;
    }
    Q_INVOKABLE static double pressedRadius(double rest) { return pressedCornerRadius(rest); }
};

// A tile's surface: a flat fill clipped to its pressed corners, with the ink
// of a press (highlight and ripple) painted inside the same clip. Only the
// clip moves with the press value.
class SettingsTileSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double topLeftRadius READ topLeftRadius WRITE setTopLeftRadius NOTIFY changed)
    Q_PROPERTY(double topRightRadius READ topRightRadius WRITE setTopRightRadius NOTIFY changed)
    Q_PROPERTY(double bottomLeftRadius READ bottomLeftRadius WRITE setBottomLeftRadius NOTIFY changed)
    Q_PROPERTY(double bottomRightRadius READ bottomRightRadius WRITE setBottomRightRadius NOTIFY changed)
    Q_PROPERTY(double pressValue READ pressValue WRITE setPressValue NOTIFY changed)
    Q_PROPERTY(QColor inkColor READ inkColor WRITE setInkColor NOTIFY changed)
    Q_PROPERTY(double highlight READ highlight WRITE setHighlight NOTIFY changed)
    Q_PROPERTY(QPointF rippleCenter READ rippleCenter WRITE setRippleCenter NOTIFY changed)
    Q_PROPERTY(double rippleRadius READ rippleRadius WRITE setRippleRadius NOTIFY changed)
    Q_PROPERTY(double rippleOpacity READ rippleOpacity WRITE setRippleOpacity NOTIFY changed)
public:
    explicit SettingsTileSurface(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double topLeftRadius() const { return m_rest.topLeft; }
    void setTopLeftRadius(double r) { setCorner(m_rest.topLeft, r); }
    double topRightRadius() const { return m_rest.topRight; }
    void setTopRightRadius(double r) { setCorner(m_rest.topRight, r); }
    double bottomLeftRadius() const { return m_rest.bottomLeft; }
    void setBottomLeftRadius(double r) { setCorner(m_rest.bottomLeft, r); }
    double bottomRightRadius() const { return m_rest.bottomRight; }
    void setBottomRightRadius(double r) { setCorner(m_rest.bottomRight, r); }
    double pressValue() const { return m_press; }
    void setPressValue(double value);
    QColor inkColor() const { return m_ink; }
    void setInkColor(const QColor& color);
    double highlight() const { return m_highlight; }
    void setHighlight(double opacity);
    QPointF rippleCenter() const { return m_rippleCenter; }
    void setRippleCenter(QPointF center);
    double rippleRadius() const { return m_rippleRadius; }
    void setRippleRadius(double radius);
    double rippleOpacity() const { return m_rippleOpacity; }
    void setRippleOpacity(double opacity);

    // The clip in effect now.
    CornerRadii clipCorners() const { return pressedCorners(m_rest, m_press); }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    void setCorner(double& corner, double value);
    void touch();

    QColor m_color = Qt::transparent;
    CornerRadii m_rest;
    double m_press = 0;
    QColor m_ink = Qt::black;
    double m_highlight = 0;
    QPointF m_rippleCenter;
    double m_rippleRadius = 0;
    double m_rippleOpacity = 0;
};

// Paints the outside of a rounded rectangle in a colour: over a pane that
// stands on a plain background it gives the pane rounded corners without a
// mask of its content (which the software renderer cannot draw).
class RoundedCornerMask : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
public:
    explicit RoundedCornerMask(QQuickItem* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor m_color = Qt::transparent;
    double m_radius = 0;
};

// SettingsGroupScope.tile, attached to any item: the nearest enclosing group
// tile (an item with `isSettingsGroupTile` true), or null. It follows the
// item's and its ancestors' reparenting, since the group puts its tiles into
// their group tiles after they are made.
class SettingsGroupScopeAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* tile READ tile NOTIFY tileChanged)
public:
    explicit SettingsGroupScopeAttached(QObject* owner);
    QQuickItem* tile() const { return m_tile; }

Q_SIGNALS:
    void tileChanged();

private:
    void resolve();

    QQuickItem* m_item = nullptr;
    QPointer<QQuickItem> m_tile;
    QList<QMetaObject::Connection> m_watches;
};

class SettingsGroupScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SettingsGroupScope is an attached property")
    QML_ATTACHED(vorn::SettingsGroupScopeAttached)
public:
    static SettingsGroupScopeAttached* qmlAttachedProperties(QObject* owner)
    {
        return new SettingsGroupScopeAttached(owner);
    }
};

} // namespace vorn
