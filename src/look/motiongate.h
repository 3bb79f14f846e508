#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QWindow;

namespace vorn {

// Whether what an item shows can be seen at all: it is visible, its window is
// shown, not minimised, not unmapped or fully covered (not exposed), and the
// application is not in the background. Endless animations pause on it (MotionGate.live),
// so nothing ticks while nobody can see it.
class MotionGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached to items")
    QML_ATTACHED(MotionGate)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
public:
    explicit MotionGate(QObject* attachee);
    static MotionGate* qmlAttachedProperties(QObject* object);

    bool live() const { return m_live; }
    // The rule itself, for a window that may be none.
    static bool windowLive(const QWindow* window);

Q_SIGNALS:
    void liveChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWindow* window);
    void refresh();

    QPointer<QQuickItem> m_item;
    QPointer<QWindow> m_window;
    bool m_live = true;
};

} // namespace vorn
