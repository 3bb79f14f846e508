#pragma once

#include "store/settingsstore.h"
#include "platform/keypositions.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace vorn {

class MethodChannel;
class PlatformHost;

using namespace std::chrono_literals;

// The actions a system-wide key combination can run, in their fixed order.
enum class HotkeyAction { toggleConnection, toggleTunMode, bestPingServer, toggleWindow };

inline constexpr std::array kHotkeyActions { HotkeyAction::toggleConnection, HotkeyAction::toggleTunMode,
    HotkeyAction::bestPingServer, HotkeyAction::toggleWindow };

QString hotkeyWireName(HotkeyAction action);
QString hotkeyLabel(HotkeyAction action);
char32_t hotkeyIcon(HotkeyAction action);
std::optional<HotkeyAction> hotkeyActionByWireName(const QString& name);

// Key name ("keyA", "f5", "arrowUp"...) of a physical key, none outside the table.
std::optional<QString> hotkeyKeyName(int usage);
// The label a key name is shown with; none for names outside the table.
std::optional<QString> hotkeyKeyLabel(const QString& name);

// A key combination: one key by position and the held modifiers.
struct Hotkey {
    QString key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;

    static std::optional<Hotkey> parse(const std::optional<QString>& text);
    static Hotkey of(const QString& key, const KeyPositions::Modifiers& modifiers);
    // An F key, or at least one modifier.
    bool isValid() const;
    // "ctrl+alt+shift+meta+key" with only the set modifiers.
    QString toText() const;
    QStringList displayParts() const;
    QString displayText() const { return displayParts().join(QString()); }
    bool operator==(const Hotkey&) const = default;
};

// The combination of one stored text in display form, or the action's
// label when the text does not parse.
QString hotkeyDisplayOrLabel(HotkeyAction action, const TextMap& map);

// The bindings the host holds: the last map sent, the channel's incoming
// presses and whether the editor records a combination right now.
class GlobalHotkeys : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recordingActive READ recordingActive NOTIFY recordingActiveChanged)
public:
    static inline const QString kChannel = QStringLiteral("vorn_vpn_channel");
    using ActionHandler = std::function<QCoro::Task<>(HotkeyAction)>;

    explicit GlobalHotkeys(PlatformHost* host, QObject* parent = nullptr);

    // Sends the map's valid combinations; the actions the system refused.
    // Never fails outwards.
    QCoro::Task<QList<HotkeyAction>> registerMap(TextMap map);
    QCoro::Task<> unregisterAll();
    bool isRegisteredKey(std::optional<int> usage, const KeyPositions::Modifiers& modifiers) const;
    const TextMap& remembered() const { return m_remembered; }

    void setActionHandler(ActionHandler handler) { m_handler = std::move(handler); }
    bool hasActionHandler() const { return bool(m_handler); }

    bool recordingActive() const { return m_recording; }
    void setRecordingActive(bool on);

Q_SIGNALS:
    void recordingActiveChanged();

private:
    void installHandler();

    MethodChannel* m_channel;
    TextMap m_remembered;
    bool m_installed = false;
    bool m_recording = false;
    ActionHandler m_handler;
};

// The editor's recording: which action records, the invalid-key hint, and
// what each key does while it records.
class HotkeyRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString recording READ recordingName NOTIFY changed)
    Q_PROPERTY(bool showInvalidHint READ showInvalidHint NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kRefusedMessageTime = 4s;

    HotkeyRecorder(SettingsStore& settings, GlobalHotkeys& hotkeys, QObject* parent = nullptr);
    ~HotkeyRecorder() override;

    std::optional<HotkeyAction> recording() const { return m_recording; }
    QString recordingName() const { return m_recording ? hotkeyWireName(*m_recording) : QString(); }
    bool showInvalidHint() const { return m_hint; }

    void startRecording(HotkeyAction action);
    void stopRecording();
    // A key event while recording; true when it was consumed.
    bool onKey(
        std::optional<int> usage, int logicalKey, const KeyPositions::Modifiers& modifiers, bool press, bool repeat);
    QCoro::Task<> setHotkey(HotkeyAction action, std::optional<Hotkey> hotkey);

    // The editor's rows, one per action in order, from the stored map:
    // {action, label, icon, display, recording}.
    QVariantList rows() const;
    // The key field of a row was tapped.
    Q_INVOKABLE void tapKeyField(const QString& action);
    Q_INVOKABLE void clearHotkey(const QString& action);
    Q_INVOKABLE void endRecording();

Q_SIGNALS:
    void changed();
    // The plain message bar of refused combinations, shown for kRefusedMessageTime.
    void refusedMessage(const QString& text);

protected:
    // While recording, every key event of the application comes here first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsStore& m_settings;
    GlobalHotkeys& m_hotkeys;
    std::optional<HotkeyAction> m_recording;
    bool m_hint = false;
};

} // namespace vorn
