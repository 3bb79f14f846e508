#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// What a key press in the compose field does.
enum class ComposerKeyAction {
    pass, // the field handles it as usual
    consume, // swallowed, nothing runs
    send,
    paste,
};
ComposerKeyAction composerKeyAction(
    int key, Qt::KeyboardModifiers modifiers, bool hasSelection, bool canSend, bool enabled);

// The compose text after pasting: the selection replaced, or the text added
// at the end when there is no valid selection; the caret after the insert.
struct TextSplice {
    QString text;
    int caret = 0;
};
TextSplice spliceText(const QString& text, int selectionStart, int selectionEnd, const QString& inserted);

// The full-screen photo viewer's drag to close.
inline constexpr double kViewerCloseDistance = 120;
inline constexpr double kViewerCloseSpeed = 900; // px/s
inline constexpr double kViewerZoomedScale = 1.01;
double viewerBackdropOpacity(double drag);
bool viewerClosesOnRelease(double drag, double velocity);
bool viewerZoomed(double scale);

// The rules of the chat's views, for QML.
class SupportViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum KeyAction { Pass, Consume, Send, Paste };
    Q_ENUM(KeyAction)

    using QObject::QObject;

    Q_INVOKABLE static int keyAction(int key, int modifiers, bool hasSelection, bool canSend, bool enabled);
    Q_INVOKABLE static QVariantMap splice(
        const QString& text, int selectionStart, int selectionEnd, const QString& inserted);
    Q_INVOKABLE static double backdropOpacity(double drag) { return viewerBackdropOpacity(drag); }
    Q_INVOKABLE static bool closesOnRelease(double drag, double velocity)
    {
        return viewerClosesOnRelease(drag, velocity);
    }
    Q_INVOKABLE static bool zoomed(double scale) { return viewerZoomed(scale); }
};

} // namespace vorn
