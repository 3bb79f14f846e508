#pragma once

#include "look/driftingbackdrop.h"

#include <QColor>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// One drifting shape of the phone home's backdrop at time t (seconds of the
// 60 s clock): its centre, its rotation in radians and its drawn size.
struct BackdropShapePlace {
    QPointF centre;
    double rotation = 0;
    double size = 0;
};

inline constexpr int kHomeBackdropShapes = 4;

BackdropShapePlace homeBackdropShape(int index, QSizeF area, double t);
// The glow's centre opacity; none drawn at 0.
double homeBackdropGlowOpacity(double busy, double protectedLevel);
QColor homeBackdropShapeColour(const QColor& surfaceContainerHighest, const QColor& primaryContainer, double protectedLevel);

// The phone home's backdrop: the surface and glow as one picture painted
// again only when the levels or colours change, the four shapes painted once
// and moved by transforms along the clock.
class HomeBackdropPainter : public DriftingBackdrop {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY tChanged)
    Q_PROPERTY(double busy MEMBER m_busy NOTIFY changed)
    Q_PROPERTY(double protectedLevel MEMBER m_protected NOTIFY changed)
    Q_PROPERTY(QColor surface MEMBER m_surface NOTIFY changed)
    Q_PROPERTY(QColor primary MEMBER m_primary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer MEMBER m_primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER m_surfaceContainerHighest NOTIFY changed)
public:
    explicit HomeBackdropPainter(QQuickItem* parent = nullptr);

    double t() const { return m_t; }
    void setT(double t);

Q_SIGNALS:
    void changed();
    void tChanged();

protected:
    void paintBase(QPainter& painter, QSizeF size) const override;
    int spriteCount() const override { return kHomeBackdropShapes; }
    QSizeF spriteSize(int index) const override;
    void paintSprite(int index, QPainter& painter) const override;
    SpritePlace spritePlace(int index, QSizeF size) const override;

private:
    double m_t = 0;
    double m_busy = 0;
    double m_protected = 0;
    QColor m_surface;
    QColor m_primary;
    QColor m_primaryContainer;
    QColor m_surfaceContainerHighest;
};

} // namespace vorn
