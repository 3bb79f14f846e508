/*
 * Holds the input and gesture rules of the chat's views as plain functions without state, which
 * SupportViews exposes to QML. The QML side passes in the current facts and applies the answer
 * itself.
 */
#include "support/screens/supportviews.h"

#include <algorithm>
#include <cmath>

namespace vorn {

ComposerKeyAction composerKeyAction(
    int key, Qt::KeyboardModifiers modifiers, bool hasSelection, bool canSend, bool enabled)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Shift, Alt or Control, or a selected range: the usual line break or replacement.
        if (modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier) || hasSelection)
            return ComposerKeyAction::pass;
        // Plain Enter is swallowed when nothing can be sent, so it does not add a line break. The
        // keypad modifier is not tested, so the keypad's Enter sends as well.
        return canSend ? ComposerKeyAction::send : ComposerKeyAction::consume;
    }
    // ⌘V is Qt's Control on macOS and Ctrl here.
    if (key == Qt::Key_V && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier))
        return enabled ? ComposerKeyAction::paste : ComposerKeyAction::consume;
    return ComposerKeyAction::pass;
}

TextSplice spliceText(const QString& text, int selectionStart, int selectionEnd, const QString& inserted)
{
    // A selection made backwards has its start after its end. Replacing 4 to 1 in "hello" with
    // "XY" gives "hXYo" and caret 3.
    int start = std::min(selectionStart, selectionEnd);
    int end = std::max(selectionStart, selectionEnd);
    if (start < 0 || end > text.size()) {
        start = int(text.size());
        end = start;
    }
    QString out = text;
    out.replace(start, end - start, inserted);
    return { out, start + int(inserted.size()) };
}

double viewerBackdropOpacity(double drag)
{
    // Gives 0.94 at rest, 0.47 at a drag of 150 in either direction, and 0 from 300 on.
    return std::clamp(0.94 * (1 - std::abs(drag) / 300), 0.0, 1.0);
}

bool viewerClosesOnRelease(double drag, double velocity)
{
    return std::abs(drag) > kViewerCloseDistance || std::abs(velocity) > kViewerCloseSpeed;
}

bool viewerZoomed(double scale)
{
    return scale > kViewerZoomedScale;
}

int SupportViews::keyAction(int key, int modifiers, bool hasSelection, bool canSend, bool enabled)
{
    // QML compares this number with SupportViews::KeyAction, so both enums must keep the same
    // order.
    return int(composerKeyAction(key, Qt::KeyboardModifiers(modifiers), hasSelection, canSend, enabled));
}

QVariantMap SupportViews::splice(const QString& text, int selectionStart, int selectionEnd, const QString& inserted)
{
    const TextSplice result = spliceText(text, selectionStart, selectionEnd, inserted);
    return { { QStringLiteral("text"), result.text }, { QStringLiteral("caret"), result.caret } };
}

} // namespace vorn
