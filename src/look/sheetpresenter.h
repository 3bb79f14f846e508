#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>

class QQmlComponent;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace vorn {

enum class SheetKind { bottomSheet, dialog };

// The widest a bottom sheet or dialog grows in a desktop window.
inline constexpr double kSheetMaxWidth = 560;

// Width of a sheet of the given kind in a window of the given width: on the
// desktop at most 560 and centred; a phone's bottom sheet spans the window.
double sheetWidth(SheetKind kind, double windowWidth, bool phone);

// The page stack a page opened from the context goes on: the stack view
// holding the context; a sheet over the phone's tabs has none above it, so
// the sheets go and the window's first stack takes the page.
QQuickItem* pageStackOf(QQmlEngine& engine, QQuickItem* context);

// What an open request and the coroutine awaiting it share; it outlives both.
struct SheetWait {
    bool done = false;
    std::optional<QVariant> result;
    std::coroutine_handle<> waiter;
};

// One open sheet or dialog. Its content closes it with a value or dismisses
// it; a tap outside, Escape or the frame going away count as a dismissal.
class SheetRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SheetPresenter")
    Q_PROPERTY(bool open READ isOpen NOTIFY finished)
public:
    explicit SheetRequest(QObject* parent = nullptr);
    ~SheetRequest() override;

    bool isOpen() const { return !m_state->done; }
    Q_INVOKABLE void close(const QVariant& value);
    Q_INVOKABLE void dismiss();

    // Resumes once the request has ended, with its value or none. The
    // resumption is queued, so the code that ended the request (a QML
    // handler, a destructor) has returned by then.
    struct Awaiter {
        std::shared_ptr<SheetWait> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        std::optional<QVariant> await_resume();
    };
    Awaiter wait() { return Awaiter { m_state }; }

Q_SIGNALS:
    void finished();

private:
    void finish(std::optional<QVariant> value);

    std::shared_ptr<SheetWait> m_state;
};

// Shows modal bottom sheets and dialogs over the window of a screen item and
// hands their result to the coroutine that opened them. Deleting the
// presenter dismisses everything it shows.
class SheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)
public:
    explicit SheetPresenter(QObject* parent = nullptr);
    ~SheetPresenter() override;

    // The engine's own presenter, made on first use; QML's singleton is the same one.
    static SheetPresenter* of(QQmlEngine& engine);
    static SheetPresenter* create(QQmlEngine* engine, QJSEngine*) { return of(*engine); }

    // The content component gets the given properties and, in a property
    // named `sheet`, its SheetRequest. None when the sheet was dismissed or
    // could not be shown.
    QCoro::Task<std::optional<QVariant>> present(
        QQuickItem* context, QQmlComponent* content, QVariantMap properties, SheetKind kind = SheetKind::bottomSheet);
    QCoro::Task<std::optional<QVariant>> present(
        QQuickItem* context, QUrl content, QVariantMap properties, SheetKind kind = SheetKind::bottomSheet);

    int openCount() const;
    // Closes every open sheet without a value.
    Q_INVOKABLE void dismissAll();
    Q_INVOKABLE static double widthFor(bool dialog, double windowWidth, bool phone)
    {
        return sheetWidth(dialog ? SheetKind::dialog : SheetKind::bottomSheet, windowWidth, phone);
    }

Q_SIGNALS:
    void openCountChanged();

private:
    QList<QPointer<SheetRequest>> m_open;
};

} // namespace vorn
