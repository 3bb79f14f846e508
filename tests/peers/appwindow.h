#pragma once

#include "peers/animationclock.h"
#include "shell/desktopshell.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#ifdef VORN_SHOT_ROOT
#include "peers/qmlshots.h"
#endif

namespace vorn {
class AppController;
class Clock;
class FakeHost;
} // namespace vorn

namespace vorn::test {

// The first shown item under root, depth first, that passes the test.
QQuickItem* shownItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& test);

// The application's root window as main() builds it, offscreen: the shell
// objects, the root view in the layout the platform flag and size choose,
// and the ways a test finds, brings into view and clicks what it shows.
class AppWindow {
public:
    // Its animations run on the test's animation clock (see shot()).
    AppWindow() { useAnimationClock(); }
    ~AppWindow();

    bool open(AppController& controller, Clock* clock, FakeHost& host, QSize size);
    void close();

    QQuickWindow* window() const { return m_window; }
    QQmlEngine& engine() { return *m_engine; }
    DesktopShell& shell() { return *m_shell; }

    // The topmost shown item of that name inside the window: a page the
    // stack slid aside stays visible out of view.
    QQuickItem* item(const QString& name) const;
    // The first shown item, in tree order, that passes the test.
    QQuickItem* shownItem(const std::function<bool(QQuickItem*)>& test) const;
    // The same, or one further down a list that can scroll to it.
    QQuickItem* itemToTap(const QString& name) const;
    // Waits until the item stands still (a stack in a transition takes no
    // input, pages slide in), brings it into its list's view and clicks it.
    void press(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton);
    void tap(const QString& name);
#ifdef VORN_SHOT_ROOT
    // <build>/shots/<folder>/<screen>-<state>.png after the window settles
    // (inline: the test target defines VORN_SHOT_ROOT).
    void shot(const QString& folder, const QString& screen, const QString& state, int settleMs = 400)
    {
        settleAnimations(m_window, settleMs);
        saveCheckedShot(m_window, m_window->grabWindow(), folder, screen, state);
    }
#endif

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DesktopShell> m_shell;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace vorn::test
