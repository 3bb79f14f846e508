#pragma once

#include "settings/commandpalette.h"
#include "settings/desktopsettingsscreenstate.h"
#include "desktop/desktopshellstate.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vorn {

class AppController;
class Clock;
class LoginAgent;

// What the desktop window's settings window and command palette share with
// the window: the shortcut hooks of the shell state (⌘K opens and closes the
// palette, ⌘F focuses the live settings window's search), the one live
// settings window, and whether a palette is open. One per desktop window.
class DesktopSettingsHub : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::DesktopShellState* shellState READ shellState WRITE setShellState NOTIFY shellStateChanged)
    Q_PROPERTY(vorn::DesktopSettingsScreenState* liveSettings READ liveSettings NOTIFY liveSettingsChanged)
    Q_PROPERTY(bool paletteOpen READ paletteOpen WRITE setPaletteOpen NOTIFY paletteOpenChanged)
public:
    explicit DesktopSettingsHub(QObject* parent = nullptr);
    ~DesktopSettingsHub() override;

    DesktopShellState* shellState() const { return m_shell; }
    void setShellState(DesktopShellState* shell);
    AppController& controller() const;
    Clock* clock() const;
    const LoginAgent& loginAgent() const;

    DesktopSettingsScreenState* liveSettings() const { return m_live; }
    void registerSettings(DesktopSettingsScreenState* state);
    void unregisterSettings(DesktopSettingsScreenState* state);
    // With a live settings window: reveals the entry there (nothing without
    // one) and answers true; false when no settings window is open.
    Q_INVOKABLE bool revealInLiveSettings(const QVariant& entry);

    bool paletteOpen() const { return m_paletteOpen; }
    void setPaletteOpen(bool open);

    Q_INVOKABLE bool openExternalUrl(const QString& url) const;
    // Whether a screen's QML file is in the application, by its qrc URL.
    Q_INVOKABLE static bool hasScreen(const QString& url);
    // Tests see the addresses instead of a browser.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_opener = std::move(opener); }

    // Runs an item chosen in a palette that has closed by then.
    QCoro::Task<> runPaletteItem(CommandPaletteItem item, std::optional<QRectF> panel);

Q_SIGNALS:
    void shellStateChanged();
    void liveSettingsChanged();
    void paletteOpenChanged();
    void openPaletteRequested();
    void closePaletteRequested();
    // The window opens (or reveals in) the settings window; rect is the
    // palette panel's rectangle or null, entry a settings entry map or null.
    void openSettingsRequested(const QVariant& rect, const QVariant& entry);
    void openSubscriptionRequested();

private:
    void unhook();

    QPointer<DesktopShellState> m_shell;
    QPointer<DesktopSettingsScreenState> m_live;
    bool m_paletteOpen = false;
    std::function<bool(const QUrl&)> m_opener;
};

} // namespace vorn
