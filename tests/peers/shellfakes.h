/*
 * Replaces the real window and menu-bar icon with plain in-memory state for tests. Public fields
 * work both ways: a test presets them to choose what the getters answer, then reads them to see
 * what the calls left behind. No setter emits a signal; the icon's signals are raised by the test
 * through click() and press().
 */
#pragma once

#include "desktop/menubarmenu.h"
#include "desktop/windowcontroller.h"

#include <QStringList>

#include <stdexcept>

namespace vorn::test {

// A desktop window that only remembers what it was told.
class FakeWindowControl final : public WindowControl {
    Q_OBJECT
public:
    using WindowControl::WindowControl;

    QRectF currentFrame { 100, 80, 1000, 700 };
    QSizeF minimumSize;
    bool preventClose = false;
    bool maximized = false;
    bool shown = true;
    bool minimized = false;
    // In call order, repeats included; unmaximize(), startDrag(), setPreventClose() and
    // setMinimumSize() add nothing here.
    QStringList calls; // "setFrame", "setSize", "maximize", "hide", "show"...

    void setPreventClose(bool on) override { preventClose = on; }
    void setMinimumSize(QSizeF size) override { minimumSize = size; }
    QRectF frame() const override { return currentFrame; }
    void setFrame(QRectF frame) override
    {
        calls << QStringLiteral("setFrame");
        currentFrame = frame;
    }
    void setSize(QSizeF size) override
    {
        calls << QStringLiteral("setSize");
        // Keeps the top-left corner: the initial frame set to 800×600 becomes 100,80 800×600.
        currentFrame.setSize(size);
    }
    bool isMaximized() const override { return maximized; }
    bool isVisible() const override { return shown; }
    bool isMinimized() const override { return minimized; }
    void maximize() override
    {
        calls << QStringLiteral("maximize");
        // currentFrame stays as it was, so frame() still gives the size from before maximizing.
        maximized = true;
    }
    void unmaximize() override { maximized = false; }
    void hide() override
    {
        calls << QStringLiteral("hide");
        shown = false;
    }
    void show() override
    {
        calls << QStringLiteral("show");
        shown = true;
        // Showing also ends the minimized state, whereas hide() leaves that flag alone.
        minimized = false;
    }
    void focus() override { calls << QStringLiteral("focus"); }
    void startDrag() override { }
};

// A menu-bar icon that records the icon, tooltip and menus it was given.
class FakeMenuBarIcon final : public MenuBarIcon {
    Q_OBJECT
public:
    using MenuBarIcon::MenuBarIcon;

    QStringList icons;
    QString toolTip;
    // One entry per setMenu() call, so the current menu is the last.
    QList<QList<TrayMenuItem>> menus;
    int popUps = 0;
    bool removed = false;
    bool failing = false;
    bool tray = true; // whether the system has a place for it

    void setIcon(const QString& resource) override
    {
        // Throws before recording, so a failed call leaves icons unchanged.
        if (failing)
            throw std::runtime_error("no tray");
        icons << resource;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<TrayMenuItem>& items) override { menus << items; }
    void popUpMenu() override { ++popUps; }
    // Only sets the flag; available() keeps answering from tray.
    void remove() override { removed = true; }
    bool available() const override { return tray; }
    // The key goes out as given, without a check that the current menu has it.
    void click(const QString& key) { Q_EMIT itemClicked(key); }
    void press(Qt::MouseButton button) { Q_EMIT pressed(button); }
};

} // namespace vorn::test
