#pragma once

#include <Qt>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace vorn {

// Physical keys as USB HID keyboard usages (page 7), so that a key means the
// same position whatever layout the keyboard is set to.
namespace KeyPositions {

// Which native key codes the window system reports.
enum class NativeCodes {
    xkb, // Linux (X11 and Wayland): evdev code + 8
    macos, // macOS virtual key codes
};

// The native codes of the platform this build runs on.
NativeCodes hostCodes();

// The usage of a native key code; none for keys outside the tables.
std::optional<int> usageFromNative(quint32 code, NativeCodes codes);

// The usage of a key event. Without a native code (some platform plugins,
// such as the offscreen one, report none) letters, digits and F keys are
// taken from the logical key instead.
std::optional<int> usageOf(const QKeyEvent& event);

// The held modifiers in the application's terms: meta is the Command key,
// which is Qt's Control modifier on every platform (Command on macOS, Ctrl
// on Linux); ctrl is Qt's Meta (Control on macOS, Super on Linux).
struct Modifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool operator==(const Modifiers&) const = default;
};
Modifiers modifiersOf(Qt::KeyboardModifiers modifiers);

} // namespace KeyPositions

} // namespace vorn
