#pragma once

#include "desktop/menubarmenu.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace vorn {

class Clock;
class ClockTimer;
class PlatformHost;
class SettingsStore;

using namespace std::chrono_literals;

// The desktop window as the controller drives it; tests fake it.
class WindowControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // While on, a close request only reports closeRequested.
    virtual void setPreventClose(bool on) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    virtual QRectF frame() const = 0;
    virtual void setFrame(QRectF frame) = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void hide() = 0;
    // Shows and activates it, restoring it first when minimised.
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void startDrag() = 0;

Q_SIGNALS:
    void closeRequested();
    void focused();
    void maximizedChanged(bool maximized);
    void resized();
    void moved();
};

// WindowControl over a QWindow.
class QtWindowControl final : public WindowControl {
    Q_OBJECT
public:
    explicit QtWindowControl(QWindow* window, QObject* parent = nullptr);

    void setPreventClose(bool on) override { m_preventClose = on; }
    void setMinimumSize(QSizeF size) override;
    QRectF frame() const override;
    void setFrame(QRectF frame) override;
    void setSize(QSizeF size) override;
    bool isMaximized() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void maximize() override;
    void unmaximize() override;
    void hide() override;
    void show() override;
    void focus() override;
    void startDrag() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    bool m_wasMaximized = false;
};

// The window's behaviour on the desktop: its saved frame, hiding to the menu
// bar on close, show, hide and quit, the menu-bar icon and the lifecycle
// channel. One per process, made by the desktop shell.
class WindowController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    static constexpr std::chrono::milliseconds kFrameSaveDelay = 600ms;
    static constexpr double kMinWidth = 820;
    static constexpr double kMinHeight = 560;
    static inline const QString kLifecycleChannel = QStringLiteral("vorn/macos_lifecycle");
    static inline const QString kIconOn = QStringLiteral(":/vorn/tray/tray_macos.png");
    static inline const QString kIconOff = QStringLiteral(":/vorn/tray/tray_macos_off.png");

    WindowController(Clock* clock, PlatformHost* host, QObject* parent = nullptr);
    ~WindowController() override;

    // The process's end; tests replace it.
    void setExitFunction(std::function<void(int)> exit) { m_exit = std::move(exit); }

    // Takes neither: both outlive the controller.
    QCoro::Task<> setUp(SettingsStore* settings, WindowControl* window, MenuBarIcon* icon, bool launchedByLoginAgent);

    QCoro::Task<> restoreFrame();
    QCoro::Task<> saveFrame();
    void scheduleSaveFrame();
    void onClose();
    QCoro::Task<> hideToTray();
    QCoro::Task<> showWindow();
    QCoro::Task<> toggleWindow();
    QCoro::Task<> quit();
    QCoro::Task<QVariant> onLifecycleCall(const QString& method, const QVariant& arguments);

    QCoro::Task<> updateTray(TrayMenuState state);
    QCoro::Task<> setTrayIcon(bool on);
    void onTrayMenuItem(const QString& key);

    bool visible() const { return m_visible; }
    // Whether a menu-bar icon can bring a hidden window back.
    bool trayAvailable() const;
    bool quitting() const { return m_quitting; }
    WindowControl* window() const { return m_window; }

    // Filled in by the root window.
    std::function<void()> onToggle;
    std::function<void(const QString&)> onSelectLocation;
    std::function<QCoro::Task<>()> onQuit;

Q_SIGNALS:
    void visibleChanged();

private:
    void setVisible(bool visible);
    void cancelFrameSave();

    Clock* m_clock;
    PlatformHost* m_host;
    QPointer<WindowControl> m_window;
    QPointer<MenuBarIcon> m_icon;
    SettingsStore* m_settings = nullptr;
    bool m_visible = true;
    bool m_quitting = false;
    std::unique_ptr<ClockTimer> m_frameSaveTimer;
    QString m_traySignature;
    std::optional<bool> m_trayIconOn;
    std::function<void(int)> m_exit;
};

} // namespace vorn
