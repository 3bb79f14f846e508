/*
 * Joins one desktop shell to its settings window and command palette. Setting the shell fills its
 * seams with callbacks, which turn shortcut calls into signals or into calls on the registered
 * settings window. That window registers itself when it mounts and unregisters when it unmounts. A
 * chosen palette item runs on the shell or the controller, or goes out as a signal. Set the shell
 * first: controller(), clock() and loginAgent() dereference it without a check.
 */
#include "settings/desktopsettingshub.h"

#include "core/appcontroller.h"
#include "store/settingsstore.h"
#include "settings/desktopsettingsscreenstate.h"
#include "desktop/desktopshellstate.h"
#include "platform/externalurl.h"

#include <QFile>

namespace vorn {

DesktopSettingsHub::DesktopSettingsHub(QObject* parent)
    : QObject(parent)
{
}

DesktopSettingsHub::~DesktopSettingsHub()
{
    unhook();
}

// Empties the four seams so that a shell which outlives this hub, or is replaced by another, keeps
// no callbacks into it. m_shell is a QPointer, so a shell that died first is skipped.
void DesktopSettingsHub::unhook()
{
    if (!m_shell)
        return;
    auto& seams = m_shell->seams();
    seams.openCommandPalette = {};
    seams.closeCommandPalette = {};
    seams.commandPaletteOpen = {};
    seams.focusSettingsSearch = {};
}

void DesktopSettingsHub::setShellState(DesktopShellState* shell)
{
    if (shell == m_shell)
        return;
    // The old shell is let go before m_shell changes, since unhook() works on whatever m_shell
    // points to.
    unhook();
    m_shell = shell;
    if (m_shell) {
        QPointer self(this);
        auto& seams = m_shell->seams();
        seams.openCommandPalette = [self] {
            if (self)
                Q_EMIT self->openPaletteRequested();
        };
        seams.closeCommandPalette = [self] {
            if (self)
                Q_EMIT self->closePaletteRequested();
        };
        seams.commandPaletteOpen = [self] { return self && self->m_paletteOpen; };
        seams.focusSettingsSearch = [self] {
            if (!self || !self->m_live || !self->m_live->mounted())
                return false;
            self->m_live->focusSearch();
            return true;
        };
    }
    Q_EMIT shellStateChanged();
}

AppController& DesktopSettingsHub::controller() const
{
    return m_shell->controller();
}

Clock* DesktopSettingsHub::clock() const
{
    return m_shell->clock();
}

const LoginAgent& DesktopSettingsHub::loginAgent() const
{
    return m_shell->loginAgent();
}

void DesktopSettingsHub::registerSettings(DesktopSettingsScreenState* state)
{
    if (state == m_live)
        return;
    m_live = state;
    Q_EMIT liveSettingsChanged();
}

// Ignores a window that is not the registered one. If window B mounts while A is still open, B
// takes the place, and A's later unmount leaves B registered.
void DesktopSettingsHub::unregisterSettings(DesktopSettingsScreenState* state)
{
    if (m_live != state)
        return;
    m_live = nullptr;
    Q_EMIT liveSettingsChanged();
}

bool DesktopSettingsHub::revealInLiveSettings(const QVariant& entry)
{
    if (!m_live || !m_live->mounted())
        return false;
    // A null entry reveals nothing and still answers true, as a window is there.
    if (entry.isValid() && !entry.isNull())
        m_live->revealEntry(entry);
    return true;
}

void DesktopSettingsHub::setPaletteOpen(bool open)
{
    if (open == m_paletteOpen)
        return;
    m_paletteOpen = open;
    Q_EMIT paletteOpenChanged();
}

bool DesktopSettingsHub::openExternalUrl(const QString& url) const
{
    return vorn::openExternalUrl(url, m_opener);
}

// qrc:/a/B.qml becomes the resource path :/a/B.qml. The scheme is checked because path() drops it,
// and file:/a/B.qml would otherwise be looked up as the same resource.
bool DesktopSettingsHub::hasScreen(const QString& url)
{
    const QUrl parsed(url);
    return parsed.scheme() == QStringLiteral("qrc") && QFile::exists(u':' + parsed.path());
}

QCoro::Task<> DesktopSettingsHub::runPaletteItem(CommandPaletteItem item, std::optional<QRectF> panel)
{
    if (!m_shell)
        co_return;
    DesktopShellState& shell = *m_shell;
    if (!shell.mounted())
        co_return;
    AppController& controller = m_shell->controller();
    const QVariant rect = panel ? QVariant(*panel) : QVariant();
    switch (item.kind) {
    case PaletteKind::location:
        if (item.location)
            co_await shell.switchToLocation(*item.location, true);
        co_return;
    case PaletteKind::setting:
        // The item carries a position, so the index is built again and the position checked
        // against its present size.
        if (const auto index = buildSettingsSearchIndex(controller.settings());
            item.settingPosition >= 0 && item.settingPosition < index.size())
            Q_EMIT openSettingsRequested(rect, settingsEntryMap(index[item.settingPosition]));
        co_return;
    case PaletteKind::action:
        break;
    }
    switch (item.action) {
    case PaletteAction::toggleConnection:
        co_await shell.toggleConnection();
        break;
    case PaletteAction::switchMode:
        co_await controller.setDesktopMode(!controller.settings().desktopTunMode());
        break;
    case PaletteAction::bestLocation:
        co_await shell.connectBestPing(true);
        break;
    case PaletteAction::checkPing:
        co_await controller.pingLocations();
        break;
    case PaletteAction::openSettings:
        Q_EMIT openSettingsRequested(rect, QVariant());
        break;
    case PaletteAction::openSubscription:
        Q_EMIT openSubscriptionRequested();
        break;
    }
}

} // namespace vorn
