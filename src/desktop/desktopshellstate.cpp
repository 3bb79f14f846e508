/*
 * Connects the application controller to the window, tray menu, global hot keys and login start,
 * and carries out the actions they share. initState installs the callbacks and listeners,
 * onFirstFrame then fills the tray, registers the hot keys and tries the autostart connection, and
 * dispose takes the wiring down. Key presses come in through eventFilter to handleShortcutKey,
 * global hot keys through runHotkeyAction, and menu choices through the window's callbacks. Most
 * of the actions are coroutines, so they hold guarded pointers or check m_mounted where the object
 * may be gone after a wait.
 */
#include "desktop/desktopshellstate.h"

#include "core/appcontroller.h"
#include "store/applog.h"
#include "base/detached.h"
#include "base/locations.h"
#include "core/vpnconnection.h"
#include "platform/clock.h"
#include "service/formaterror.h"
#include "desktop/windowcontroller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Shell");
// These are key positions, not characters, numbered as in the table of hotkeys.cpp, where A is
// 0x04: K is ten letters further, 0x04 + 10 = 0x0E.
constexpr int kUsageK = 0x0E;
constexpr int kUsageF = 0x09;
constexpr int kUsageV = 0x19;
constexpr int kUsageQ = 0x14;

// Compares class names, which also matches derived types; no focused object counts as no text
// field.
bool isEditableText(QObject* object)
{
    return object && (object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit"));
}

} // namespace

DesktopShellState::DesktopShellState(AppController& controller, WindowController& window, GlobalHotkeys& hotkeys,
    LoginAgent loginAgent, Clock* clock, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_window(window)
    , m_hotkeys(hotkeys)
    , m_loginAgent(std::move(loginAgent))
    , m_clock(clock)
{
}

DesktopShellState::~DesktopShellState()
{
    // After an explicit dispose there is nothing left to take down, so the destructor skips it.
    if (m_mounted)
        dispose();
}

void DesktopShellState::initState()
{
    m_mounted = true;
    // The application object may be a plain QCoreApplication (qApp would
    // cast it to QApplication).
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // The window and the hot keys are only referenced here and keep these callbacks, so each
    // callback checks that this object still exists.
    QPointer self(this);
    // Returns a task rather than firing one, so that the window can wait for the VPN to stop
    // before it quits.
    m_window.onQuit = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->m_controller.vpn()->stop(QStringLiteral("quit"));
    };
    m_window.onToggle = [self] {
        if (self)
            fireAndForget(self->toggleConnection(), kTag, QStringLiteral("toggle the connection"));
    };
    m_window.onSelectLocation = [self](const QString& name) {
        if (self)
            fireAndForget(self->connectNamedLocation(name), kTag, QStringLiteral("select a location"));
    };
    // The connections are kept so that dispose can cut them while this object is still alive.
    m_listeners << connect(&m_controller, &AppController::changed, this, &DesktopShellState::updateTray)
                << connect(m_controller.vpn(), &VpnConnection::changed, this, &DesktopShellState::updateTray)
                << connect(&m_controller, &AppController::settingsImported, this, [this] {
                       // An import can bring other key bindings, so they are read from the
                       // settings and registered again.
                       fireAndForget(registerHotkeys(), QStringLiteral("Hotkeys"), QStringLiteral("register imported"));
                   });
    m_hotkeys.setActionHandler([self](HotkeyAction action) -> QCoro::Task<> {
        if (self)
            co_await self->runHotkeyAction(action);
    });
}

void DesktopShellState::onFirstFrame()
{
    // Needs initState first; a frame that comes before it or after dispose starts nothing.
    if (!m_mounted)
        return;
    updateTray();
    fireAndForget(registerHotkeys(), QStringLiteral("Hotkeys"), QStringLiteral("register"));
    fireAndForget(autostartConnect(), QStringLiteral("VPN"), QStringLiteral("autostart"));
}

void DesktopShellState::dispose()
{
    // Cleared first: a registerHotkeys waiting between retries stops at its next check, and
    // showToast goes quiet.
    m_mounted = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    for (const auto& listener : m_listeners)
        disconnect(listener);
    m_listeners.clear();
    m_hotkeys.setActionHandler({});
    m_window.onQuit = {};
    m_window.onToggle = {};
    m_window.onSelectLocation = {};
}

bool DesktopShellState::eventFilter(QObject* watched, QEvent* event)
{
    // Key events reach the application object once for the window and again
    // for its items; only the window's delivery is looked at.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A true result consumes the event, so the focused item never sees a key that was used as
        // a shortcut.
        if (handleShortcutKey(KeyPositions::usageOf(*key), KeyPositions::modifiersOf(key->modifiers()), true,
                key->isAutoRepeat(), isEditableText(QGuiApplication::focusObject())))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// Returns true when the key was used up. Only a first press with meta as the sole modifier can be
// a shortcut; everything else is passed on.
bool DesktopShellState::handleShortcutKey(
    std::optional<int> usage, const KeyPositions::Modifiers& modifiers, bool press, bool repeat, bool textFieldFocused)
{
    // While a hot key is being recorded, the press belongs to the recorder.
    if (!press || repeat || !m_mounted || m_hotkeys.recordingActive())
        return false;
    if (!modifiers.meta || modifiers.ctrl || modifiers.alt || modifiers.shift)
        return false;
    // A combination that is also a global hot key is left to that path, so one press does not run
    // two actions.
    if (m_hotkeys.isRegisteredKey(usage, modifiers))
        return false;
    // An unset seam counts as a closed palette.
    const bool paletteOpen = m_seams.commandPaletteOpen && m_seams.commandPaletteOpen();
    if (usage == kUsageK) {
        if (!paletteOpen) {
            if (m_seams.openCommandPalette)
                m_seams.openCommandPalette();
        } else if (m_seams.closeCommandPalette) {
            m_seams.closeCommandPalette();
        }
        // K is consumed even when the palette functions are unset.
        return true;
    }
    if (usage == kUsageQ) {
        // ⌘Q on macOS, Ctrl+Q here: the same quit as the menu's.
        fireAndForget(m_window.quit(), QStringLiteral("Window"), QStringLiteral("quit"));
        return true;
    }
    // Consumed only if the search really took the focus; with the palette open the search is not
    // even asked.
    if (usage == kUsageF)
        return !paletteOpen && m_seams.focusSettingsSearch && m_seams.focusSettingsSearch();
    if (usage == kUsageV) {
        // A focused text field must get V for its own paste, and a page above the main one blocks
        // the subscription paste.
        if (m_pageAbove || textFieldFocused)
            return false;
        fireAndForget(m_seams.pasteFromClipboard ? m_seams.pasteFromClipboard() : pasteClipboard(), kTag,
            QStringLiteral("paste"));
        return true;
    }
    return false;
}

QCoro::Task<> DesktopShellState::pasteClipboard()
{
    QPointer<DesktopShellState> self(this);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    std::optional<QString> toast;
    try {
        // Success and a format refusal both end as an optional toast. Other exceptions leave the
        // coroutine for whoever started it.
        toast = co_await m_controller.pasteSubscription(text);
    } catch (const FormatError& refusal) {
        toast = refusal.message(); // a link that is not a proxy, or one already added
    }
    if (self && toast)
        self->showToast(*toast);
}

void DesktopShellState::showToast(const QString& text)
{
    if (m_mounted && m_toast)
        m_toast(text);
}

// While starting, a toggle cancels the attempt just as it stops a running connection; while
// stopping it is ignored, so the stop can finish. After an error it connects again.
QCoro::Task<> DesktopShellState::toggleConnection()
{
    VpnConnection* vpn = m_controller.vpn();
    switch (vpn->status()) {
    case VpnStatus::stopping:
        co_return;
    case VpnStatus::running:
    case VpnStatus::starting:
        co_await vpn->stop(QStringLiteral("toggle"));
        co_return;
    case VpnStatus::stopped:
    case VpnStatus::error:
        break;
    }
    if (!m_controller.selectedLocation()) {
        showToast(QStringLiteral("Сначала выберите локацию"));
        co_return;
    }
    co_await m_controller.connect();
}

QCoro::Task<> DesktopShellState::connectNamedLocation(QString name)
{
    const QList<Location> all = m_controller.allLocations();
    // The first location of that name wins if there are duplicates; a name no longer in the list
    // is ignored.
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Location& l) { return l.name() == name; });
    if (it == all.cend())
        co_return;
    const auto selected = m_controller.selectedLocation();
    // Choosing the location already in use leaves the live connection alone. With the VPN off, the
    // same choice still goes on to selectLocation.
    if (m_controller.vpn()->isActive() && selected && selected->name() == name)
        co_return;
    co_await m_controller.selectLocation(*it);
}

// Finds the lowest usable ping; there is none when the method is "speed".
std::optional<Location> DesktopShellState::bestPingLocation() const
{
    if (m_controller.settings().pingMethod() == QStringLiteral("speed"))
        return std::nullopt;
    std::optional<Location> best;
    int bestMs = 0;
    for (const Location& location : m_controller.allLocations()) {
        const auto ping = m_controller.pings().value(location.name());
        if (!ping || *ping < 1)
            continue;
        // The strict comparison keeps the first of equal results. For pings 80, 0, 45, 45 it takes
        // 80, skips 0, moves to the first 45 and stays there.
        if (!best || *ping < bestMs) {
            best = location;
            bestMs = *ping;
        }
    }
    return best;
}

QCoro::Task<> DesktopShellState::connectBestPing(bool connect)
{
    const auto best = bestPingLocation();
    if (!best) {
        showToast(connect ? QStringLiteral("Сначала проверьте пинг")
                          : QStringLiteral("Нет результатов пинга, сначала запустите проверку"));
        co_return;
    }
    co_await switchToLocation(*best, connect);
}

// Selects the location if it differs from the current one, then connects only if asked to and if
// the VPN was off beforehand.
QCoro::Task<> DesktopShellState::switchToLocation(Location location, bool connect)
{
    QPointer self(this);
    VpnConnection* vpn = m_controller.vpn();
    if (vpn->status() == VpnStatus::stopping)
        co_return;
    // Read before the selection, because the status may have changed by the time that wait ends.
    const bool wasActive = vpn->isActive();
    std::optional<QString> failure;
    try {
        const auto selected = m_controller.selectedLocation();
        if (!selected || selected->name() != location.name())
            co_await m_controller.selectLocation(location);
        if (!self || wasActive)
            co_return;
        if (connect)
            co_await m_controller.connect();
    } catch (const std::exception& e) {
        // A failure of either step ends as a toast here, so callers such as runHotkeyAction do not
        // see it as an exception.
        failure = QString::fromUtf8(e.what());
    }
    if (failure && self)
        showToast(*failure);
}

QString DesktopShellState::displayName(const Location& location) const
{
    if (m_seams.displayName)
        return m_seams.displayName(location);
    return locationDisplayName(location);
}

// Builds the whole menu state afresh on every change instead of patching it, so the order in which
// signals arrive does not matter.
void DesktopShellState::updateTray()
{
    VpnConnection* vpn = m_controller.vpn();
    const VpnStatus status = vpn->status();
    const auto selected = m_controller.selectedLocation();
    TrayMenuState state;
    state.statusText
        = trayStatusText(status, selected ? std::optional<QString>(displayName(*selected)) : std::optional<QString>());
    state.connected = status == VpnStatus::running;
    state.busy = status == VpnStatus::starting || status == VpnStatus::stopping;
    for (const Location& location : m_controller.allLocations()) {
        const auto code = m_seams.countryCode ? m_seams.countryCode(location)
                                              : locationCountryCode(location, m_controller.exitCountries());
        // The location's name doubles as the entry's identifier; connectNamedLocation looks
        // locations up by that same name, and selectedId uses it too.
        state.locations.append({ location.name(), trayLocationLabel(code, displayName(location)) });
    }
    if (selected)
        state.selectedId = selected->name();
    fireAndForget(m_window.updateTray(std::move(state)), QStringLiteral("Window"), QStringLiteral("update the menu"));
}

QCoro::Task<> DesktopShellState::registerHotkeys()
{
    QPointer self(this);
    // Taken once, so all retries and the names in the final message refer to the same bindings,
    // even if the settings change meanwhile.
    const TextMap map = m_controller.settings().hotkeys();
    QList<HotkeyAction> refused = co_await m_hotkeys.registerMap(map);
    // One attempt plus up to three retries two seconds apart, so a key that stays taken is
    // reported after about six seconds of waiting.
    for (int retry = 0; !refused.isEmpty() && retry < kHotkeyRetries; ++retry) {
        co_await m_clock->sleep(kHotkeyRetryDelay);
        if (!self || !self->m_mounted)
            co_return;
        refused = co_await m_hotkeys.registerMap(map);
        if (!self)
            co_return;
    }
    if (refused.isEmpty() || !self || !m_mounted)
        co_return;
    QStringList names;
    for (HotkeyAction action : refused)
        names << hotkeyDisplayOrLabel(action, map);
    showToast(QStringLiteral("Сочетание ") + names.join(QStringLiteral(", "))
        + QStringLiteral(" уже занято другим приложением"));
}

QCoro::Task<> DesktopShellState::runHotkeyAction(HotkeyAction action)
{
    // Failures are only logged: a global hot key may be pressed while no window is visible.
    try {
        switch (action) {
        case HotkeyAction::toggleConnection:
            co_await toggleConnection();
            break;
        case HotkeyAction::toggleTunMode: {
            const bool tun = !m_controller.settings().desktopTunMode();
            co_await m_controller.setDesktopMode(tun);
            break;
        }
        case HotkeyAction::bestPingServer:
            // With false, the hot key changes the location of an active connection but does not
            // turn the VPN on.
            co_await connectBestPing(false);
            break;
        case HotkeyAction::toggleWindow:
            co_await m_window.toggleWindow();
            break;
        }
    } catch (const std::exception& e) {
        AppLog::error(QStringLiteral("Hotkeys"),
            QStringLiteral("action ") + hotkeyWireName(action) + QStringLiteral(" failed"),
            QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> DesktopShellState::autostartConnect()
{
    QPointer self(this);
    co_await m_loginAgent.refresh();
    if (!self)
        co_return;
    const SettingsStore& settings = m_controller.settings();
    // Connects only if the login agent launched the program, both settings allow it and no other
    // attempt is running.
    if (!m_launchedByLoginAgent || !settings.launchAtStartup() || !settings.autoconnectOnLaunch()
        || m_autoconnectRunning)
        co_return;
    m_autoconnectRunning = true;
    // Clears the flag on every way out, including early returns and exceptions; the guarded
    // pointer covers the shell being destroyed during a wait.
    struct Clear {
        QPointer<DesktopShellState> state;
        ~Clear()
        {
            if (state)
                state->m_autoconnectRunning = false;
        }
    } clear { self };
    std::optional<Location> location;
    // The selection may not be available yet right after launch. Forty tries of 250 ms wait ten
    // seconds at most, and a selection found on the first try costs no wait.
    for (int i = 0; i < kAutoconnectTries; ++i) {
        location = m_controller.selectedLocation();
        if (location)
            break;
        co_await m_clock->sleep(kAutoconnectWait);
        if (!self)
            co_return;
    }
    // The user may have connected by hand during the wait.
    if (!location || m_controller.vpn()->isActive())
        co_return;
    AppLog::info(QStringLiteral("VPN"), QStringLiteral("autostart: connecting to ") + location->name());
    co_await m_controller.connect();
}

void DesktopShellState::setPageAbove(bool above)
{
    if (m_pageAbove == above)
        return;
    m_pageAbove = above;
    Q_EMIT pageAboveChanged();
}

} // namespace vorn
