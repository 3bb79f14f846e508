/*
 * Keeps two flags that controls read, and finds the TV focus card around an item. An
 * application-wide event filter sets the keyboard flag from key, mouse, touch and tablet presses.
 * Card lookups climb the parent items and go by property name, both for the direct query and for
 * the attached object, which also forwards the card's focus signal. The rest builds the inverted
 * colour map, passes on content insets and installs the shared tooltip.
 */
#include "look/sharedcontrols.h"

#include "platform/platformflags.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace vorn {

SharedControls::SharedControls(QObject* parent)
    : QObject(parent)
{
    // A filter on the application object sees the events of every receiver in its thread, so no
    // control has to report its own input.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

SharedControls* SharedControls::of(QQmlEngine& engine)
{
    return engine.singletonInstance<SharedControls*>(qmlTypeId("Vorn.Look", 1, 0, "SharedControls"));
}

void SharedControls::installToolTip(QQmlEngine& engine)
{
    // The attachments share one tooltip per engine, kept in this engine
    // property and otherwise created from the platform style on first use.
    static const char* const shared = "_q_QQuickToolTip";
    if (engine.property(shared).value<QObject*>())
        return;
    QQmlComponent component(&engine);
    component.setData("import Vorn.Look\nVornToolTip {}", QUrl());
    QObject* tip = component.create();
    if (!tip)
        return;
    // The component is local, so the engine becomes the parent and destroys the tooltip along with
    // itself.
    tip->setParent(&engine);
    engine.setProperty(shared, QVariant::fromValue(tip));
}

void SharedControls::setKeyboardHighlight(bool keyboard)
{
    if (keyboard == m_keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT keyboardHighlightChanged();
}

void SharedControls::setTvMode(bool tv)
{
    if (tv == m_tv)
        return;
    m_tv = tv;
    Q_EMIT tvModeChanged();
}

bool SharedControls::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Modifier keys alone do not switch the highlight on.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            setKeyboardHighlight(true);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboardHighlight(false);
        break;
    default:
        break;
    }
    // The base version returns false, so the filter only watches and the event still goes on to
    // its target.
    return QObject::eventFilter(watched, event);
}

namespace {
QQuickItem* nearestTvFocusScope(QQuickItem* item)
{
    for (QQuickItem* it = item; it; it = it->parentItem()) {
        // Every card is a scope; off TV its flag just stays false.
        if (it->property("isTvFocusScope").isValid())
            return it;
    }
    return nullptr;
}
} // namespace

bool SharedControls::isTvFocused(QQuickItem* item) const
{
    // The search begins at the item itself, while TvFocusAttached begins at the owner's parent.
    QQuickItem* scope = nearestTvFocusScope(item);
    return scope && scope->property("tvFocused").toBool();
}

TvFocusAttached::TvFocusAttached(QObject* owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem*>(owner))
{
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, [this] {
            resolve();
            Q_EMIT focusedChanged();
        });
}

void TvFocusAttached::resolve()
{
    QQuickItem* scope = nearestTvFocusScope(m_item ? m_item->parentItem() : nullptr);
    if (scope == m_scope)
        return;
    // The old connection goes first, or a card the item has left would go on triggering
    // focusedChanged().
    disconnect(m_watch);
    m_scope = scope;
    if (scope) {
        // The card is known only as a QQuickItem, so its signal is looked up by name and tied
        // straight to focusedChanged(). Without such a signal the index is -1, and the flag can be
        // read but the card's changes do not notify.
        const int index = scope->metaObject()->indexOfSignal("tvFocusedChanged()");
        if (index >= 0)
            m_watch = connect(scope, scope->metaObject()->method(index), this,
                metaObject()->method(metaObject()->indexOfSignal("focusedChanged()")));
    }
}

bool TvFocusAttached::focused()
{
    // parentChanged reports only a change of the owner's own parent. A move higher up is caught
    // here, because each read searches again before m_scope is used.
    resolve();
    return m_scope && m_scope->property("tvFocused").toBool();
}

QVariantMap SharedControls::invertedScheme(QObject* theme) const
{
    if (!theme)
        return {};
    auto role = [theme](const char* name) { return theme->property(name).value<QColor>(); };
    auto withAlpha = [](QColor c, double alpha) {
        // Replaces the colour's alpha rather than scaling it.
        c.setAlphaF(float(alpha));
        return c;
    };
    const QColor i = role("inverseSurface");
    const QColor o = role("onInverseSurface");
    const QColor p = role("inversePrimary");
    QVariantMap scheme;
    for (const char* name : { "surface", "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer",
             "surfaceContainerHigh", "surfaceContainerHighest", "onPrimary", "primaryContainer", "secondaryContainer" })
        scheme.insert(QString::fromLatin1(name), i);
    for (const char* name : { "onSurface", "onPrimaryContainer", "onSecondaryContainer" })
        scheme.insert(QString::fromLatin1(name), o);
    scheme.insert(QStringLiteral("primary"), p);
    scheme.insert(QStringLiteral("onSurfaceVariant"), withAlpha(o, 0.72));
    scheme.insert(QStringLiteral("outline"), withAlpha(o, 0.4));
    scheme.insert(QStringLiteral("outlineVariant"), withAlpha(o, 0.2));
    return scheme;
}

QRectF SharedControls::padWithSideInsets(QQuickItem* item, const QRectF& insets) const
{
    Q_UNUSED(item);
    if (PlatformFlags::isAndroid())
        return insets;
    // Qt 6.4 reports no safe area for desktop windows: the side insets are 0.
    constexpr double kSafeLeft = 0;
    constexpr double kSafeRight = 0;
    // The width slot holds the right inset, so the left inset added to x is not taken off it.
    return QRectF(insets.x() + kSafeLeft, insets.y(), insets.width() + kSafeRight, insets.height());
}

} // namespace vorn
