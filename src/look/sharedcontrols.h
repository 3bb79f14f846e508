#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickItem;

namespace vorn {

// TvFocus.focused, attached to any item: the focused flag of the nearest
// enclosing TV focus card (false when there is none). Bindings that read it
// follow the card's focus.
class TvFocusAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)
public:
    explicit TvFocusAttached(QObject* owner);
    bool focused();

Q_SIGNALS:
    void focusedChanged();

private:
    void resolve();

    QQuickItem* m_item = nullptr;
    QObject* m_scope = nullptr;
    QMetaObject::Connection m_watch;
};

class TvFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TvFocus is an attached property")
    QML_ATTACHED(vorn::TvFocusAttached)
public:
    static TvFocusAttached* qmlAttachedProperties(QObject* owner) { return new TvFocusAttached(owner); }
};

// What the shared controls read process-wide: whether the focus highlight
// follows the keyboard (the last input was a key) or a pointer, and the TV
// flag that the root view copies from the controller before every build.
class SharedControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboardHighlight READ keyboardHighlight NOTIFY keyboardHighlightChanged)
    Q_PROPERTY(bool isTvMode READ isTvMode WRITE setTvMode NOTIFY tvModeChanged)
public:
    explicit SharedControls(QObject* parent = nullptr);

    static SharedControls* of(QQmlEngine& engine);
    // Makes the themed tooltip the one every ToolTip attachment of the
    // engine shows; call before the first tooltip is shown.
    static void installToolTip(QQmlEngine& engine);

    bool keyboardHighlight() const { return m_keyboard; }
    void setKeyboardHighlight(bool keyboard);
    bool isTvMode() const { return m_tv; }
    void setTvMode(bool tv);

    // The focused flag of the nearest enclosing TV focus card, false when none.
    Q_INVOKABLE bool isTvFocused(QQuickItem* item) const;
    // The roles of a scheme (the theme object) that the TV focus card swaps
    // for their inverse while focused; other roles stay the theme's.
    Q_INVOKABLE QVariantMap invertedScheme(QObject* theme) const;
    // Off Android, adds the view's left and right safe-area insets (none on
    // the desktop) to the content insets of a scrolling screen. Insets travel
    // as a rect of (left, top, right, bottom).
    Q_INVOKABLE QRectF padWithSideInsets(QQuickItem* item, const QRectF& insets) const;

Q_SIGNALS:
    void keyboardHighlightChanged();
    void tvModeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_keyboard = false;
    bool m_tv = false;
};

} // namespace vorn
