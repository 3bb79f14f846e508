#pragma once

#include "desktop/desktopshellstate.h"
#include "desktop/hotkeys.h"
#include "desktop/menubarmenu.h"
#include "shell/navigation.h"
#include "desktop/windowcontroller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <memory>

class QQuickWindow;

namespace vorn {

class AppController;
class Clock;
class PlatformHost;

// The application's shell objects, made once in main and handed to the
// root view: the window controller, the global hot keys, the navigation
// helpers and the desktop shell's state.
class DesktopShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once in main")
    Q_PROPERTY(vorn::DesktopShellState* state READ state CONSTANT)
    Q_PROPERTY(vorn::WindowController* windowController READ windowController CONSTANT)
    Q_PROPERTY(vorn::MainShellState* mainShell READ mainShell CONSTANT)
    Q_PROPERTY(vorn::NavigationHistory* history READ history CONSTANT)
    Q_PROPERTY(vorn::PointerNavigation* pointer READ pointer CONSTANT)
    Q_PROPERTY(vorn::ScrollActivity* scrollActivity READ scrollActivity CONSTANT)
    Q_PROPERTY(vorn::GlobalHotkeys* hotkeys READ hotkeys CONSTANT)
    Q_PROPERTY(QString layout READ layoutName NOTIFY layoutChanged)
public:
    struct Options {
        LoginAgent loginAgent;
        bool launchedByLoginAgent = false;
        // The menu-bar icon; none makes the system one.
        std::unique_ptr<MenuBarIcon> icon;
    };

    DesktopShell(
        AppController& controller, Clock* clock, PlatformHost* host, Options options, QObject* parent = nullptr);
    ~DesktopShell() override;

    DesktopShellState* state() const { return m_state.get(); }
    WindowController* windowController() const { return m_window.get(); }
    MainShellState* mainShell() const { return m_mainShell.get(); }
    NavigationHistory* history() const { return m_history.get(); }
    PointerNavigation* pointer() const { return m_pointer.get(); }
    ScrollActivity* scrollActivity() const { return m_scroll.get(); }
    GlobalHotkeys* hotkeys() const { return m_hotkeys.get(); }
    MenuBarIcon* icon() const { return m_icon.get(); }

    QString layoutName() const;
    // Recomputes the layout for a window of this size.
    Q_INVOKABLE void updateLayout(double width, double height);

    // The window's set-up, then the root state's: shows the window unless
    // the login start keeps it in the menu bar, and runs the first-frame
    // work once the window has drawn (or at once when it stays hidden).
    QCoro::Task<> setUp(QQuickWindow* window);

    // Shows the window and brings it to the front, as a second start asks.
    void raiseWindow();
    // The application's own quit: the desktop's through the window controller
    // (tunnel stopped, system proxy cleared, frame saved); on the phone path
    // the tunnel stopped, then the event loop ended.
    QCoro::Task<> quit();

    Q_INVOKABLE bool openExternalUrl(const QString& text) const;
    // A recorder for one hot-key editor page, owned by the caller.
    Q_INVOKABLE vorn::HotkeyRecorder* createHotkeyRecorder();

Q_SIGNALS:
    void layoutChanged();

private:
    AppController& m_controller;
    bool m_launched;
    std::unique_ptr<MenuBarIcon> m_icon;
    std::unique_ptr<WindowController> m_window;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<NavigationHistory> m_history;
    std::unique_ptr<PointerNavigation> m_pointer;
    std::unique_ptr<ScrollActivity> m_scroll;
    std::unique_ptr<MainShellState> m_mainShell;
    std::unique_ptr<DesktopShellState> m_state;
    std::unique_ptr<WindowControl> m_windowControl;
    QPointer<QQuickWindow> m_quickWindow;
    bool m_quitting = false;
    ShellLayout m_layout;
    double m_width = 0;
    double m_height = 0;
};

} // namespace vorn
