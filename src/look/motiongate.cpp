/*
 * Keeps one boolean, whether an item can currently be seen, up to date from application, window
 * and item changes. Each source of change ends in refresh(), which recomputes the whole rule
 * instead of tracking what changed, so the order of notifications does not matter. follow() moves
 * the window subscriptions whenever the item changes window.
 */
#include "look/motiongate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace vorn {

// An attachee that is not a QQuickItem has no window or visibility to watch, so its result depends
// on the application state alone.
MotionGate::MotionGate(QObject* attachee)
    : QObject(attachee)
    , m_item(qobject_cast<QQuickItem*>(attachee))
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &MotionGate::refresh);
    if (m_item) {
        connect(m_item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) { follow(window); });
        // Emitted when the item's own or a parent's visibility changes it.
        connect(m_item, &QQuickItem::visibleChanged, this, &MotionGate::refresh);
        follow(m_item->window());
    } else {
        refresh();
    }
}

MotionGate* MotionGate::qmlAttachedProperties(QObject* object)
{
    // The gate becomes a child of the object it is attached to, and is deleted with it.
    return new MotionGate(object);
}

bool MotionGate::windowLive(const QWindow* window)
{
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    // An application that is merely inactive, visible but without focus, still counts as live.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        return false;
    // An item not yet in a window is not held back: it starts as it would.
    if (!window)
        return true;
    const QWindow::Visibility visibility = window->visibility();
    return window->isVisible() && visibility != QWindow::Minimized && visibility != QWindow::Hidden
        && window->isExposed();
}

void MotionGate::follow(QWindow* window)
{
    // Returning early keeps the filter and the connections from being set up twice for the same
    // window.
    if (m_window == window) {
        refresh();
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
        // Drops every connection from the old window to this gate, so its later changes no longer
        // trigger a refresh.
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        // Exposure has no signal: its event is watched on the one window.
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::visibilityChanged, this, &MotionGate::refresh);
        connect(m_window, &QWindow::visibleChanged, this, &MotionGate::refresh);
    }
    refresh();
}

bool MotionGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == m_window)
        refresh();
    // The event is only observed; it is passed on so that the window still handles it.
    return QObject::eventFilter(watched, event);
}

void MotionGate::refresh()
{
    const bool live = windowLive(m_window) && (!m_item || m_item->isVisible());
    // Several signals can report one change, so liveChanged is emitted only when the result flips.
    if (live == m_live)
        return;
    m_live = live;
    Q_EMIT liveChanged();
}

} // namespace vorn
