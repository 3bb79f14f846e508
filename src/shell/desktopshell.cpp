/*
 * Creates the shell's helper objects around one AppController, chooses the desktop, phone or TV
 * layout, and takes the window from set-up to quit. The constructor only builds and wires the
 * objects; setUp() must follow with the real window. Off Android it creates m_windowControl, and
 * once that exists raiseWindow() and quit() go through the window controller; otherwise they act
 * on the Qt window and the tunnel directly. The last reported size is kept so that a change in the
 * controller can also change the layout.
 */
#include "shell/desktopshell.h"

#include "base/detached.h"
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "platform/platformflags.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

namespace vorn {

// Members are initialised in the order the class declares them, not in the order of this list.
// m_history must come before m_pointer, and m_window and m_hotkeys before m_state, since the later
// ones are given pointers or references to them.
DesktopShell::DesktopShell(
    AppController& controller, Clock* clock, PlatformHost* host, Options options, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_launched(options.launchedByLoginAgent)
    , m_icon(std::move(options.icon))
    , m_window(std::make_unique<WindowController>(clock, host))
    , m_hotkeys(std::make_unique<GlobalHotkeys>(host))
    , m_history(std::make_unique<NavigationHistory>())
    , m_pointer(std::make_unique<PointerNavigation>(m_history.get()))
    , m_scroll(std::make_unique<ScrollActivity>(clock))
    , m_mainShell(std::make_unique<MainShellState>())
    , m_state(
          std::make_unique<DesktopShellState>(controller, *m_window, *m_hotkeys, std::move(options.loginAgent), clock))
    , m_layout(PlatformFlags::isAndroid() ? ShellLayout::phone : ShellLayout::desktop)
{
    m_state->setLaunchedByLoginAgent(m_launched);
    m_mainShell->initState(controller);
    // A wide Android screen turns from the phone shell to the TV layout once
    // a subscription, a location or a proxy exists.
    connect(&controller, &AppController::changed, this, [this] {
        // Zero width means that no size has been reported yet.
        if (m_width > 0)
            updateLayout(m_width, m_height);
    });
    // On Android icon() stays null unless the options brought one.
    if (!m_icon && !PlatformFlags::isAndroid())
        m_icon = std::make_unique<SystemMenuBarIcon>();
}

// Without the explicit reset m_windowControl, declared after m_state, would be destroyed before
// it.
DesktopShell::~DesktopShell()
{
    // The state unhooks itself from the window controller first.
    m_state.reset();
}

QString DesktopShell::layoutName() const
{
    switch (m_layout) {
    case ShellLayout::desktop:
        return QStringLiteral("desktop");
    case ShellLayout::phone:
        return QStringLiteral("phone");
    case ShellLayout::tv:
        return QStringLiteral("tv");
    }
    return {};
}

void DesktopShell::updateLayout(double width, double height)
{
    m_width = width;
    m_height = height;
    const bool hasContent = m_controller.hasSubscriptionUrl() || !m_controller.locations().isEmpty()
        || !m_controller.proxyLocations().isEmpty();
    const ShellLayout layout
        = chooseShellLayout(PlatformFlags::isAndroid(), m_controller.isTv(), width, height, hasContent);
    if (layout == m_layout)
        return;
    m_layout = layout;
    Q_EMIT layoutChanged();
}

QCoro::Task<> DesktopShell::setUp(QQuickWindow* window)
{
    QPointer self(this);
    // Both the shell and the window can go away during the await below, so each has its own guard.
    // The window must not be null on entry.
    QPointer<QQuickWindow> target(window);
    m_quickWindow = window;
    // Android ends here, without the window controller's set-up, initState() or the first-frame
    // work.
    if (PlatformFlags::isAndroid()) {
        window->show();
        co_return;
    }
    m_windowControl = std::make_unique<QtWindowControl>(window);
    co_await m_window->setUp(&m_controller.settings(), m_windowControl.get(), m_icon.get(), m_launched);
    if (!self || !target)
        co_return;
    m_state->initState();
    const bool shown = m_window->visible();
    if (shown)
        window->show();
    auto first = [self] {
        if (self)
            self->m_state->onFirstFrame();
    };
    // frameSwapped comes with every frame and may come from the render thread; the single-shot
    // connection with this as context runs the work once, in the shell's thread. A hidden window
    // draws no frame, so it uses the event loop instead.
    if (shown)
        connect(window, &QQuickWindow::frameSwapped, this, first, Qt::SingleShotConnection);
    else
        QTimer::singleShot(0, this, first);
}

void DesktopShell::raiseWindow()
{
    if (!PlatformFlags::isAndroid() && m_windowControl) {
        fireAndForget(m_window->showWindow(), QStringLiteral("Window"), QStringLiteral("show the window"));
        return;
    }
    if (!m_quickWindow)
        return;
    // Clears only the minimised flag, so a maximised or full-screen window returns as it was.
    if (m_quickWindow->windowStates().testFlag(Qt::WindowMinimized))
        m_quickWindow->setWindowStates(m_quickWindow->windowStates() & ~Qt::WindowMinimized);
    m_quickWindow->show();
    m_quickWindow->raise();
    m_quickWindow->requestActivate();
}

QCoro::Task<> DesktopShell::quit()
{
    if (!PlatformFlags::isAndroid() && m_windowControl) {
        co_await m_window->quit();
        co_return;
    }
    // Set before the await, so a second call while the tunnel is stopping returns at once.
    if (std::exchange(m_quitting, true))
        co_return;
    try {
        co_await m_controller.vpn()->stop(QStringLiteral("quit"));
    } catch (const std::exception&) {
        // Quitting goes on whatever the tunnel said.
    }
    QCoreApplication::exit(0);
}

HotkeyRecorder* DesktopShell::createHotkeyRecorder()
{
    return new HotkeyRecorder(m_controller.settings(), *m_hotkeys); // JavaScript-owned: no parent
}

bool DesktopShell::openExternalUrl(const QString& text) const
{
    // The qualifier picks the free function; the bare name would find this method and recurse.
    return vorn::openExternalUrl(text);
}

} // namespace vorn
