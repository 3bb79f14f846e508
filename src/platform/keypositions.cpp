/*
 * Turns key events into layout-independent HID usages and Qt modifiers into the application's own
 * set. usageOf() picks the event field that suits the host, usageFromNative() brings the code to
 * the numbering of its table, and lookUp() searches that table. Only when the event carries no
 * native code does usageFromLogicalKey() compute a usage from the key's meaning, which then
 * follows the layout. The functions keep no state, so they can be called in any order.
 */
#include "platform/keypositions.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace vorn::KeyPositions {

namespace {

using Pair = std::pair<quint32, int>;

// Linux evdev codes (the X keycode minus 8) to usages.
constexpr std::array kEvdev {
    Pair { 2, 0x1E },
    Pair { 3, 0x1F },
    Pair { 4, 0x20 },
    Pair { 5, 0x21 },
    Pair { 6, 0x22 },
    Pair { 7, 0x23 },
    Pair { 8, 0x24 },
    Pair { 9, 0x25 },
    Pair { 10, 0x26 },
    Pair { 11, 0x27 }, // digits 1..9, 0
    Pair { 12, 0x2D },
    Pair { 13, 0x2E },
    Pair { 14, 0x2A },
    Pair { 15, 0x2B }, // - = backspace tab
    Pair { 16, 0x14 },
    Pair { 17, 0x1A },
    Pair { 18, 0x08 },
    Pair { 19, 0x15 },
    Pair { 20, 0x17 },
    Pair { 21, 0x1C },
    Pair { 22, 0x18 },
    Pair { 23, 0x0C },
    Pair { 24, 0x12 },
    Pair { 25, 0x13 }, // Q..P
    Pair { 26, 0x2F },
    Pair { 27, 0x30 },
    Pair { 28, 0x28 }, // [ ] enter
    Pair { 30, 0x04 },
    Pair { 31, 0x16 },
    Pair { 32, 0x07 },
    Pair { 33, 0x09 },
    Pair { 34, 0x0A },
    Pair { 35, 0x0B },
    Pair { 36, 0x0D },
    Pair { 37, 0x0E },
    Pair { 38, 0x0F }, // A..L
    Pair { 39, 0x33 },
    Pair { 40, 0x34 },
    Pair { 41, 0x35 },
    Pair { 43, 0x31 }, // ; ' ` backslash
    Pair { 44, 0x1D },
    Pair { 45, 0x1B },
    Pair { 46, 0x06 },
    Pair { 47, 0x19 },
    Pair { 48, 0x05 },
    Pair { 49, 0x11 },
    Pair { 50, 0x10 }, // Z..M
    Pair { 51, 0x36 },
    Pair { 52, 0x37 },
    Pair { 53, 0x38 },
    Pair { 57, 0x2C }, // , . / space
    Pair { 1, 0x29 }, // escape
    Pair { 59, 0x3A },
    Pair { 60, 0x3B },
    Pair { 61, 0x3C },
    Pair { 62, 0x3D },
    Pair { 63, 0x3E },
    Pair { 64, 0x3F },
    Pair { 65, 0x40 },
    Pair { 66, 0x41 },
    Pair { 67, 0x42 },
    Pair { 68, 0x43 },
    Pair { 87, 0x44 },
    Pair { 88, 0x45 }, // F1..F12
    Pair { 102, 0x4A },
    Pair { 103, 0x52 },
    Pair { 104, 0x4B },
    Pair { 105, 0x50 },
    Pair { 106, 0x4F },
    Pair { 107, 0x4D },
    Pair { 108, 0x51 },
    Pair { 109, 0x4E },
    Pair { 110, 0x49 },
    Pair { 111, 0x4C },
};

// macOS virtual key codes to usages.
constexpr std::array kMac {
    Pair { 0x00, 0x04 },
    Pair { 0x0B, 0x05 },
    Pair { 0x08, 0x06 },
    Pair { 0x02, 0x07 },
    Pair { 0x0E, 0x08 },
    Pair { 0x03, 0x09 },
    Pair { 0x05, 0x0A },
    Pair { 0x04, 0x0B },
    Pair { 0x22, 0x0C },
    Pair { 0x26, 0x0D },
    Pair { 0x28, 0x0E },
    Pair { 0x25, 0x0F },
    Pair { 0x2E, 0x10 },
    Pair { 0x2D, 0x11 },
    Pair { 0x1F, 0x12 },
    Pair { 0x23, 0x13 },
    Pair { 0x0C, 0x14 },
    Pair { 0x0F, 0x15 },
    Pair { 0x01, 0x16 },
    Pair { 0x11, 0x17 },
    Pair { 0x20, 0x18 },
    Pair { 0x09, 0x19 },
    Pair { 0x0D, 0x1A },
    Pair { 0x07, 0x1B },
    Pair { 0x10, 0x1C },
    Pair { 0x06, 0x1D }, // A..Z
    Pair { 0x12, 0x1E },
    Pair { 0x13, 0x1F },
    Pair { 0x14, 0x20 },
    Pair { 0x15, 0x21 },
    Pair { 0x17, 0x22 },
    Pair { 0x16, 0x23 },
    Pair { 0x1A, 0x24 },
    Pair { 0x1C, 0x25 },
    Pair { 0x19, 0x26 },
    Pair { 0x1D, 0x27 },
    Pair { 0x24, 0x28 },
    Pair { 0x35, 0x29 },
    Pair { 0x33, 0x2A },
    Pair { 0x30, 0x2B },
    Pair { 0x31, 0x2C },
    Pair { 0x1B, 0x2D },
    Pair { 0x18, 0x2E },
    Pair { 0x21, 0x2F },
    Pair { 0x1E, 0x30 },
    Pair { 0x2A, 0x31 },
    Pair { 0x29, 0x33 },
    Pair { 0x27, 0x34 },
    Pair { 0x32, 0x35 },
    Pair { 0x2B, 0x36 },
    Pair { 0x2F, 0x37 },
    Pair { 0x2C, 0x38 },
    Pair { 0x7A, 0x3A },
    Pair { 0x78, 0x3B },
    Pair { 0x63, 0x3C },
    Pair { 0x76, 0x3D },
    Pair { 0x60, 0x3E },
    Pair { 0x61, 0x3F },
    Pair { 0x62, 0x40 },
    Pair { 0x64, 0x41 },
    Pair { 0x65, 0x42 },
    Pair { 0x6D, 0x43 },
    Pair { 0x67, 0x44 },
    Pair { 0x6F, 0x45 }, // F1..F12
    Pair { 0x72, 0x49 },
    Pair { 0x73, 0x4A },
    Pair { 0x74, 0x4B },
    Pair { 0x75, 0x4C },
    Pair { 0x77, 0x4D },
    Pair { 0x79, 0x4E },
    Pair { 0x7C, 0x4F },
    Pair { 0x7B, 0x50 },
    Pair { 0x7D, 0x51 },
    Pair { 0x7E, 0x52 },
};

// Scans the table in order and returns the first match, so the pairs need no sorting and a
// repeated native code would be answered by its first pair. The parameter N lets tables of any
// length share one search.
template <std::size_t N> std::optional<int> lookUp(const std::array<Pair, N>& table, quint32 code)
{
    for (const auto& [native, usage] : table)
        if (native == code)
            return usage;
    return std::nullopt;
}

// Relies on Qt's key constants and the HID usages both running in sequence, so an offset carries
// over: Qt::Key_C is two past Key_A and gives 0x04 + 2 = 0x06, the usage both tables hold for C.
// Keys outside letters, digits and F1 to F12 give none, even where the tables know them, such as
// space.
std::optional<int> usageFromLogicalKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x04 + (key - Qt::Key_A);
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return 0x1E + (key - Qt::Key_1);
    // HID puts 0 after 9 while Qt puts it before 1, so it cannot share the range above: 0x1E + (0
    // - 1) would give 0x1D, the usage of Z.
    if (key == Qt::Key_0)
        return 0x27;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0x3A + (key - Qt::Key_F1);
    return std::nullopt;
}

} // namespace

NativeCodes hostCodes()
{
#ifdef Q_OS_MACOS
    return NativeCodes::macos;
#else
    return NativeCodes::xkb;
#endif
}

std::optional<int> usageFromNative(quint32 code, NativeCodes codes)
{
    if (codes == NativeCodes::macos)
        return lookUp(kMac, code);
    // The subtraction below is unsigned, so codes under 8 are stopped before they wrap: 7 - 8
    // would be 4294967295. An xkb code of 38 becomes evdev 30, which the table maps to 0x04, the A
    // position.
    if (code < 8)
        return std::nullopt;
    return lookUp(kEvdev, code - 8);
}

std::optional<int> usageOf(const QKeyEvent& event)
{
    const NativeCodes codes = hostCodes();
    // X11 and Wayland deliver the keycode as the scan code, while macOS delivers it as the virtual
    // key; reading the wrong field would search the table with foreign numbers.
    const quint32 native = codes == NativeCodes::macos ? event.nativeVirtualKey() : event.nativeScanCode();
    // A nonzero code that the table lacks ends as none here and does not fall back to the logical
    // key.
    if (native != 0)
        return usageFromNative(native, codes);
    return usageFromLogicalKey(event.key());
}

Modifiers modifiersOf(Qt::KeyboardModifiers modifiers)
{
    Modifiers out;
    out.alt = modifiers.testFlag(Qt::AltModifier);
    out.shift = modifiers.testFlag(Qt::ShiftModifier);
    // Qt reports Command as Control on macOS. On Linux Ctrl stands for it:
    // window managers keep Super combinations (Super+K, Super+F) for
    // themselves, so Super takes the Control key's place instead.
    out.meta = modifiers.testFlag(Qt::ControlModifier);
    out.ctrl = modifiers.testFlag(Qt::MetaModifier);
    return out;
}

} // namespace vorn::KeyPositions
