#pragma once

#include "config/location.h"
#include "platform/keypositions.h"
#include "desktop/hotkeys.h"
#include "desktop/loginagent.h"

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn {

class AppController;
class Clock;
class WindowController;

using namespace std::chrono_literals;

// The state of the desktop root window: it wires the controller to the
// window, the menu-bar menu, the global hot keys and the login start, and
// offers the desktop actions they share.
class DesktopShellState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pageAbove READ pageAbove WRITE setPageAbove NOTIFY pageAboveChanged)
public:
    static constexpr int kHotkeyRetries = 3;
    static constexpr std::chrono::milliseconds kHotkeyRetryDelay = 2s;
    static constexpr int kAutoconnectTries = 40;
    static constexpr std::chrono::milliseconds kAutoconnectWait = 250ms;

    // What other screens provide; each unset one does nothing.
    struct Seams {
        std::function<void()> openCommandPalette;
        std::function<void()> closeCommandPalette;
        std::function<bool()> commandPaletteOpen;
        // Focuses the settings window's search; false when it is not shown.
        std::function<bool()> focusSettingsSearch;
        std::function<QCoro::Task<>()> pasteFromClipboard;
        // How a location is named and flagged in the menu; by default as
        // everywhere else (display name, flag from the name or exit country).
        std::function<QString(const Location&)> displayName;
        std::function<std::optional<QString>(const Location&)> countryCode;
    };

    DesktopShellState(AppController& controller, WindowController& window, GlobalHotkeys& hotkeys,
        LoginAgent loginAgent, Clock* clock, QObject* parent = nullptr);
    ~DesktopShellState() override;

    Seams& seams() { return m_seams; }
    AppController& controller() const { return m_controller; }
    Clock* clock() const { return m_clock; }
    const LoginAgent& loginAgent() const { return m_loginAgent; }
    void setToastFunction(std::function<void(const QString&)> toast) { m_toast = std::move(toast); }
    void setLaunchedByLoginAgent(bool launched) { m_launchedByLoginAgent = launched; }

    void initState();
    void onFirstFrame();
    void dispose();
    bool mounted() const { return m_mounted; }

    bool handleShortcutKey(std::optional<int> usage, const KeyPositions::Modifiers& modifiers, bool press, bool repeat,
        bool textFieldFocused);
    void showToast(const QString& text);
    // Hands the clipboard's text to the subscription's paste and shows its answer.
    QCoro::Task<> pasteClipboard();

    QCoro::Task<> toggleConnection();
    QCoro::Task<> connectNamedLocation(QString name);
    std::optional<Location> bestPingLocation() const;
    QCoro::Task<> connectBestPing(bool connect);
    QCoro::Task<> switchToLocation(Location location, bool connect);
    void updateTray();
    QCoro::Task<> registerHotkeys();
    QCoro::Task<> runHotkeyAction(HotkeyAction action);
    QCoro::Task<> autostartConnect();
    bool autoconnectRunning() const { return m_autoconnectRunning; }

    // Set by the window while a dialog or a pushed page covers the main page.
    bool pageAbove() const { return m_pageAbove; }
    void setPageAbove(bool above);

Q_SIGNALS:
    void pageAboveChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString displayName(const Location& location) const;

    AppController& m_controller;
    WindowController& m_window;
    GlobalHotkeys& m_hotkeys;
    LoginAgent m_loginAgent;
    Clock* m_clock;
    Seams m_seams;
    std::function<void(const QString&)> m_toast;
    bool m_mounted = false;
    bool m_autoconnectRunning = false;
    bool m_pageAbove = false;
    bool m_launchedByLoginAgent = false;
    QList<QMetaObject::Connection> m_listeners;
};

} // namespace vorn
