/*
 * Holds the key table, the text form of key combinations, their registration with the platform
 * host and the recorder that lets the user change them. A binding is stored in the settings as
 * text under its action's wire name; Hotkey::parse reads it and toText writes it. GlobalHotkeys
 * sends the parsed bindings to the host and turns its onHotkeyPressed calls into actions.
 * HotkeyRecorder suspends those bindings while it listens for keys, then saves the result and
 * registers the map again.
 */
#include "desktop/hotkeys.h"

#include "store/applog.h"
#include "base/detached.h"
#include "platform/channels.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Hotkeys");

struct KeyEntry {
    int usage;
    const char* name;
    const char* label; // UTF-8
};

// The named keys beyond letters, digits and F keys.
constexpr KeyEntry kNamedKeys[] = {
    { 0x2C, "space", "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb1\xd0\xb5\xd0\xbb" }, // Пробел
    { 0x50, "arrowLeft", "\xe2\x86\x90" },
    { 0x52, "arrowUp", "\xe2\x86\x91" },
    { 0x4F, "arrowRight", "\xe2\x86\x92" },
    { 0x51, "arrowDown", "\xe2\x86\x93" },
    { 0x4A, "home", "Home" },
    { 0x4D, "end", "End" },
    { 0x4B, "pageUp", "PgUp" },
    { 0x4E, "pageDown", "PgDn" },
    { 0x49, "insert", "Ins" },
    { 0x4C, "delete", "\xe2\x8c\xa6" },
    { 0x35, "backquote", "`" },
    { 0x2D, "minus", "-" },
    { 0x2E, "equal", "=" },
    { 0x2F, "bracketLeft", "[" },
    { 0x30, "bracketRight", "]" },
    { 0x33, "semicolon", ";" },
    { 0x34, "quote", "'" },
    { 0x36, "comma", "," },
    { 0x37, "period", "." },
    { 0x38, "slash", "/" },
    { 0x31, "backslash", "\\" },
};

// Two lookups in a chain: a key position gives the stable name used in stored text, and that name
// gives the label shown to the user. Every key goes through add, so each name found by position
// also has a label.
struct KeyTable {
    QHash<int, QString> nameByUsage;
    QHash<QString, QString> labelByName;

    KeyTable()
    {
        for (int i = 0; i < 26; ++i) {
            const QChar letter(u'A' + i);
            add(0x04 + i, QStringLiteral("key") + letter, QString(letter));
        }
        for (int d = 1; d <= 9; ++d)
            add(0x1E + d - 1, QStringLiteral("digit%1").arg(d), QString::number(d));
        // Zero follows nine in the numbering: the loop ends with 9 at 0x1E + 8 = 0x26, so 0 needs
        // its own entry at 0x27.
        add(0x27, QStringLiteral("digit0"), QStringLiteral("0"));
        for (int f = 1; f <= 12; ++f)
            add(0x3A + f - 1, QStringLiteral("f%1").arg(f), QStringLiteral("F%1").arg(f));
        for (const KeyEntry& e : kNamedKeys)
            add(e.usage, QString::fromLatin1(e.name), QString::fromUtf8(e.label));
    }
    void add(int usage, const QString& name, const QString& label)
    {
        nameByUsage.insert(usage, name);
        labelByName.insert(name, label);
    }
};

const KeyTable& keyTable()
{
    // Built on first use and kept for the rest of the run, so references into it stay valid.
    static const KeyTable table;
    return table;
}

// Escape has no entry in the key table, so it can end a recording but cannot be bound.
constexpr int kUsageEscape = 0x29;

} // namespace

// These names are the keys of the stored map and are also exchanged with the host; renaming one
// would orphan the bindings saved under it.
QString hotkeyWireName(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::toggleConnection:
        return QStringLiteral("toggleConnection");
    case HotkeyAction::toggleTunMode:
        return QStringLiteral("toggleTunMode");
    case HotkeyAction::bestPingServer:
        return QStringLiteral("bestPingServer");
    case HotkeyAction::toggleWindow:
        return QStringLiteral("toggleWindow");
    }
    return {};
}

QString hotkeyLabel(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::toggleConnection:
        return QStringLiteral("Включить или выключить VPN");
    case HotkeyAction::toggleTunMode:
        return QStringLiteral("Сменить режим: TUN или прокси");
    case HotkeyAction::bestPingServer:
        return QStringLiteral("Локация с лучшим пингом");
    case HotkeyAction::toggleWindow:
        return QStringLiteral("Показать или спрятать окно");
    }
    return {};
}

// The bundled Material Symbols font's code points for the editor's icons:
// power, swap, speed and window.
char32_t hotkeyIcon(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::toggleConnection:
        return 0xE8AC;
    case HotkeyAction::toggleTunMode:
        return 0xE8D4;
    case HotkeyAction::bestPingServer:
        return 0xE9E4;
    case HotkeyAction::toggleWindow:
        return 0xE6FA;
    }
    return 0;
}

std::optional<HotkeyAction> hotkeyActionByWireName(const QString& name)
{
    for (HotkeyAction action : kHotkeyActions)
        if (hotkeyWireName(action) == name)
            return action;
    return std::nullopt;
}

// Gives nothing for positions outside the table, such as modifier keys; the recorder relies on
// this to keep waiting while only modifiers are held.
std::optional<QString> hotkeyKeyName(int usage)
{
    const auto it = keyTable().nameByUsage.constFind(usage);
    if (it == keyTable().nameByUsage.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> hotkeyKeyLabel(const QString& name)
{
    const auto it = keyTable().labelByName.constFind(name);
    if (it == keyTable().labelByName.constEnd())
        return std::nullopt;
    return *it;
}

// Reads text such as "ctrl+shift+keyK": the last part must be a known key name, and the parts
// before it are modifiers in any order. Empty text, an unknown key or an invalid combination gives
// no hot key.
std::optional<Hotkey> Hotkey::parse(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QStringList parts = text->split(u'+');
    const QString key = parts.takeLast();
    if (!keyTable().labelByName.contains(key))
        return std::nullopt;
    // As a set, the order and repetition of modifiers do not matter, and words other than the four
    // looked up below have no effect.
    const QSet<QString> words(parts.cbegin(), parts.cend());
    Hotkey hotkey { key, words.contains(QStringLiteral("ctrl")), words.contains(QStringLiteral("alt")),
        words.contains(QStringLiteral("shift")), words.contains(QStringLiteral("meta")) };
    if (!hotkey.isValid())
        return std::nullopt;
    return hotkey;
}

Hotkey Hotkey::of(const QString& key, const KeyPositions::Modifiers& modifiers)
{
    return Hotkey { key, modifiers.ctrl, modifiers.alt, modifiers.shift, modifiers.meta };
}

bool Hotkey::isValid() const
{
    // Function keys may stand alone, so "f5" is valid while "keyA" needs a modifier. The anchors
    // keep names that merely contain an f from matching.
    static const QRegularExpression fKey(QStringLiteral("^f\\d+$"));
    return fKey.match(key).hasMatch() || ctrl || alt || shift || meta;
}

// The modifier order is fixed, so equal combinations give equal text: K with meta and ctrl is
// "ctrl+meta+keyK". isRegisteredKey and setHotkey compare bindings as plain strings and depend on
// this.
QString Hotkey::toText() const
{
    QStringList parts;
    if (ctrl)
        parts << QStringLiteral("ctrl");
    if (alt)
        parts << QStringLiteral("alt");
    if (shift)
        parts << QStringLiteral("shift");
    if (meta)
        parts << QStringLiteral("meta");
    parts << key;
    return parts.join(u'+');
}

QStringList Hotkey::displayParts() const
{
    QStringList parts;
    if (ctrl)
        parts << QStringLiteral("⌃");
    if (alt)
        parts << QStringLiteral("⌥");
    if (shift)
        parts << QStringLiteral("⇧");
    if (meta)
        parts << QStringLiteral("⌘");
    // A key without a label is shown by its name.
    parts << hotkeyKeyLabel(key).value_or(key);
    return parts;
}

QString hotkeyDisplayOrLabel(HotkeyAction action, const TextMap& map)
{
    const auto hotkey = Hotkey::parse(map.value(hotkeyWireName(action)));
    // The action's own label stands in when it has no readable binding, so messages always have
    // something to name.
    return hotkey ? hotkey->displayText() : hotkeyLabel(action);
}

GlobalHotkeys::GlobalHotkeys(PlatformHost* host, QObject* parent)
    : QObject(parent)
    , m_channel(host->methodChannel(kChannel))
{
}

void GlobalHotkeys::installHandler()
{
    // registerMap calls this every time, but the handler is set only once.
    if (m_installed)
        return;
    m_installed = true;
    QPointer self(this);
    m_channel->setMethodCallHandler([self](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
        if (!self || method != QStringLiteral("onHotkeyPressed"))
            co_return QVariant();
        const QVariant value = arguments.toMap().value(QStringLiteral("action"));
        // A missing or null action becomes the text "null", which matches no action, so the call
        // is ignored.
        const QString name = value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("null");
        const auto action = hotkeyActionByWireName(name);
        // The action is started without being awaited, so the host gets its answer without waiting
        // for a slow connect or stop.
        if (action && self->m_handler)
            fireAndForget(self->m_handler(*action), kTag, QStringLiteral("action ") + name);
        co_return QVariant();
    });
}

// Sends the complete set of bindings in one call and returns the actions whose keys the host
// refused.
QCoro::Task<QList<HotkeyAction>> GlobalHotkeys::registerMap(TextMap map)
{
    installHandler();
    // Stored before the wait, so isRegisteredKey already goes by the new map while the host is
    // still working.
    m_remembered = map;
    QVariantList bindings;
    for (HotkeyAction action : kHotkeyActions) {
        const auto hotkey = Hotkey::parse(map.value(hotkeyWireName(action)));
        // An action with no binding, or with unreadable text, is left out of the list and so gets
        // no hot key.
        if (!hotkey)
            continue;
        bindings << QVariantMap { { QStringLiteral("action"), hotkeyWireName(action) },
            { QStringLiteral("key"), hotkey->key }, { QStringLiteral("ctrl"), hotkey->ctrl },
            { QStringLiteral("alt"), hotkey->alt }, { QStringLiteral("shift"), hotkey->shift },
            { QStringLiteral("meta"), hotkey->meta } };
    }
    QList<HotkeyAction> refused;
    try {
        const QString method = QStringLiteral("setGlobalHotkeys");
        const QVariant answer = co_await m_channel->invokeMethod(method, bindings);
        // The host answers with wire names; names that match no action are dropped.
        for (const QVariant& name : answer.toList())
            if (const auto action = hotkeyActionByWireName(name.toString()))
                refused << *action;
    } catch (const std::exception& e) {
        AppLog::warning(kTag, QStringLiteral("register failed: ") + QString::fromUtf8(e.what()));
        // A failed call counts as no refusals: callers neither retry nor tell the user that a key
        // is taken.
        refused.clear();
    }
    co_return refused;
}

QCoro::Task<> GlobalHotkeys::unregisterAll()
{
    try {
        const QString method = QStringLiteral("setGlobalHotkeys");
        // An empty list takes all bindings away. m_remembered is left as it was, since this is
        // only a pause during recording.
        co_await m_channel->invokeMethod(method, QVariantList());
    } catch (const std::exception&) {
        // The old bindings stay with the host; the next registration replaces them.
    }
}

bool GlobalHotkeys::isRegisteredKey(std::optional<int> usage, const KeyPositions::Modifiers& modifiers) const
{
    if (!usage)
        return false;
    const auto name = hotkeyKeyName(*usage);
    if (!name)
        return false;
    // The press is put into the same text form as the stored bindings, so the comparison needs no
    // parsing.
    const QString text = Hotkey::of(*name, modifiers).toText();
    for (const QString& value : m_remembered)
        if (value == text)
            return true;
    return false;
}

void GlobalHotkeys::setRecordingActive(bool on)
{
    if (m_recording == on)
        return;
    m_recording = on;
    Q_EMIT recordingActiveChanged();
}

HotkeyRecorder::HotkeyRecorder(SettingsStore& settings, GlobalHotkeys& hotkeys, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hotkeys(hotkeys)
{
}

HotkeyRecorder::~HotkeyRecorder()
{
    // Leaving the editor while it records gives the bindings back.
    if (m_recording)
        stopRecording();
}

void HotkeyRecorder::startRecording(HotkeyAction action)
{
    // The setup runs only when recording begins. Choosing another action midway just moves the
    // target, without a second unregister.
    if (!m_recording) {
        m_hotkeys.setRecordingActive(true);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        // The current combinations are released so that pressing one can be recorded instead of
        // running its action.
        fireAndForget(m_hotkeys.unregisterAll(), QStringLiteral("Hotkeys"), QStringLiteral("unregister"));
    }
    m_recording = action;
    m_hint = false;
    Q_EMIT changed();
}

// Ends the recording and registers the saved map again, whether or not a new key was chosen. It
// also clears m_recording, so a caller that still needs the action must copy it first.
void HotkeyRecorder::stopRecording()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_hotkeys.setRecordingActive(false);
    // The lambda captures nothing and takes its data as parameters: those live in the coroutine's
    // frame, while captures would vanish with the lambda during the wait.
    auto registering = [](GlobalHotkeys* hotkeys, TextMap map) -> QCoro::Task<> {
        co_await hotkeys->registerMap(std::move(map)); // refusals are not shown here
    };
    fireAndForget(registering(&m_hotkeys, m_settings.hotkeys()), QStringLiteral("Hotkeys"), QStringLiteral("register"));
    m_recording.reset();
    m_hint = false;
    Q_EMIT changed();
}

// Returns true for every key while recording, so none of them reaches the window. Cancelling and
// clearing are tested before the key table, so those keys act as commands rather than being
// recorded.
bool HotkeyRecorder::onKey(
    std::optional<int> usage, int logicalKey, const KeyPositions::Modifiers& modifiers, bool press, bool repeat)
{
    if (!m_recording)
        return false;
    // Releases and repeats are swallowed too, but change nothing.
    if (!press || repeat)
        return true;
    if (logicalKey == Qt::Key_Escape || usage == kUsageEscape) {
        stopRecording();
        return true;
    }
    // Backspace and Delete by meaning, whatever key carries them.
    if (logicalKey == Qt::Key_Backspace || logicalKey == Qt::Key_Delete) {
        // Copied because stopRecording resets m_recording.
        const HotkeyAction action = *m_recording;
        stopRecording();
        fireAndForget(setHotkey(action, std::nullopt), QStringLiteral("Hotkeys"), QStringLiteral("clear"));
        return true;
    }
    const auto name = usage ? hotkeyKeyName(*usage) : std::nullopt;
    if (!name)
        return true; // a modifier alone, or a key outside the table
    const Hotkey hotkey = Hotkey::of(*name, modifiers);
    if (!hotkey.isValid()) {
        // A plain key such as K alone only raises the hint; recording goes on until a valid
        // combination, a clear or a cancel.
        m_hint = true;
        Q_EMIT changed();
        return true;
    }
    const HotkeyAction action = *m_recording;
    // This starts registering the old map, and setHotkey then starts registering the changed one,
    // so the new bindings are sent last.
    stopRecording();
    fireAndForget(setHotkey(action, hotkey), QStringLiteral("Hotkeys"), QStringLiteral("set"));
    return true;
}

// Saves and registers a new combination for the action, or removes its binding when given none.
QCoro::Task<> HotkeyRecorder::setHotkey(HotkeyAction action, std::optional<Hotkey> hotkey)
{
    QPointer self(this);
    TextMap map = m_settings.hotkeys();
    const QString wire = hotkeyWireName(action);
    map.remove(wire);
    if (hotkey) {
        const QString text = hotkey->toText();
        // A combination can belong to one action only. If "ctrl+keyK" was bound to toggleWindow
        // and is now given to toggleConnection, the toggleWindow entry is erased here.
        for (auto it = map.begin(); it != map.end();)
            it = it.value() == text ? map.erase(it) : std::next(it);
        map.insert(wire, text);
    }
    // Saved before the host is asked, so a refused combination stays in the settings and the user
    // is asked to choose another.
    m_settings.setHotkeys(map);
    Q_EMIT changed();
    const QList<HotkeyAction> refused = co_await m_hotkeys.registerMap(map);
    if (!self || refused.isEmpty())
        co_return;
    QStringList names;
    for (HotkeyAction a : refused)
        names << hotkeyDisplayOrLabel(a, map);
    Q_EMIT refusedMessage(
        names.join(QStringLiteral(", ")) + QStringLiteral(" занято другим приложением, выберите другое сочетание"));
}

bool HotkeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    // Releases are passed on as well, unlike in the shell's filter, because onKey has to swallow
    // them during a recording. Only the window's delivery counts, so a key is not handled again
    // for each item.
    if ((press || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (onKey(KeyPositions::usageOf(*key), key->key(), KeyPositions::modifiersOf(key->modifiers()), press,
                key->isAutoRepeat()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

QVariantList HotkeyRecorder::rows() const
{
    const TextMap map = m_settings.hotkeys();
    QVariantList out;
    for (HotkeyAction action : kHotkeyActions) {
        const auto hotkey = Hotkey::parse(map.value(hotkeyWireName(action)));
        // fromUcs4 takes a pointer, so the code point needs a variable of its own; the result is a
        // string holding one icon character.
        const char32_t icon = hotkeyIcon(action);
        out << QVariantMap { { QStringLiteral("action"), hotkeyWireName(action) },
            { QStringLiteral("label"), hotkeyLabel(action) }, { QStringLiteral("icon"), QString::fromUcs4(&icon, 1) },
            { QStringLiteral("display"), hotkey ? hotkey->displayText() : QString() },
            { QStringLiteral("recording"), m_recording == action } };
    }
    return out;
}

void HotkeyRecorder::tapKeyField(const QString& action)
{
    const auto tapped = hotkeyActionByWireName(action);
    if (!tapped)
        return;
    // A tap on the row being recorded cancels it, while a tap on another row moves the recording
    // there.
    if (m_recording == tapped)
        stopRecording();
    else
        startRecording(*tapped);
}

void HotkeyRecorder::clearHotkey(const QString& action)
{
    if (const auto cleared = hotkeyActionByWireName(action))
        fireAndForget(setHotkey(*cleared, std::nullopt), kTag, QStringLiteral("clear"));
}

void HotkeyRecorder::endRecording()
{
    // The check matters because stopRecording registers the bindings again even when nothing was
    // being recorded.
    if (m_recording)
        stopRecording();
}

} // namespace vorn
