#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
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

class HomeBackdropPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t MEMBER m_t NOTIFY changed)
    Q_PROPERTY(double busy MEMBER m_busy NOTIFY changed)
    Q_PROPERTY(double protectedLevel MEMBER m_protected NOTIFY changed)
    Q_PROPERTY(QColor surface MEMBER m_surface NOTIFY changed)
    Q_PROPERTY(QColor primary MEMBER m_primary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer MEMBER m_primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER m_surfaceContainerHighest NOTIFY changed)
public:
    explicit HomeBackdropPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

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
