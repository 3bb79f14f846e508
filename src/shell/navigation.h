#pragma once

#include "platform/externalurl.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class AppController;
struct AppUpdate;
class Clock;
class ClockTimer;

using namespace std::chrono_literals;

// At least 600 on the shortest side, 720 wide and landscape.
bool isWideScreen(double width, double height);

// The size the Android path's window opens at on this machine: the phone's or
// the TV's, within the screen's free area so that nothing opens off screen.
QSize androidWindowSize(bool tv, const QSize& available);

// Which layout the home view takes.
enum class ShellLayout { desktop, phone, tv };
ShellLayout chooseShellLayout(bool android, bool tv, double width, double height, bool hasSubscriptionOrLocations);

// The three-tab phone shell: the current tab, which tabs are on screen and
// how the navigation bar's indicator follows the page view.
class MainShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(int inView READ inView NOTIFY inViewChanged)
    Q_PROPERTY(int tabAnimationMs READ tabAnimationMs CONSTANT)
public:
    static constexpr int kTabCount = 3;
    static constexpr std::chrono::milliseconds kTabAnimation = 350ms;

    using QObject::QObject;

    int index() const { return m_index; }
    int inView() const { return m_inView; }
    int tabAnimationMs() const { return int(kTabAnimation.count()); }

    // fromPage: the page view's fractional page, or NaN while it has none.
    Q_INVOKABLE void selectTab(int index, double fromPage = qQNaN());
    // Settles on a tab, ending any slide a tap started.
    Q_INVOKABLE void setTab(int index);
    // A scroll of the page view (depth 0) or of a list inside it.
    Q_INVOKABLE bool onPageScroll(double page, int depth = 0);

    // Listens to the controller's offered update from now on.
    void initState(AppController& controller);
    // Takes the offered update and, after the current frame, hands it to the
    // presenter the update screens set; none shows nothing.
    void onPendingUpdate();
    void setUpdatePresenter(std::function<void(const AppUpdate&)> presenter) { m_updatePresenter = std::move(presenter); }

    Q_INVOKABLE static double indicatorWidth(double page);
    Q_INVOKABLE static double indicatorCenter(double page, double barWidth);
    static QEasingCurve tabCurve();

Q_SIGNALS:
    void indexChanged();
    void inViewChanged();
    void clearFocus();
    // The page view moves to the tab: animated over kTabAnimation or at once.
    void moveToPage(int index, bool animate);

private:
    void changeIndex(int index);

    int m_index = 0;
    int m_inView = 1;
    // The tab a tap slides to: until the page view gets there, its scroll
    // must not hand the index back to the tab being left.
    std::optional<int> m_slideTarget;
    QPointer<AppController> m_controller;
    std::function<void(const AppUpdate&)> m_updatePresenter;
};

// True while a vertical list scrolls and until 250 ms after it stops.
class ScrollActivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScrolling READ isScrolling NOTIFY isScrollingChanged)
public:
    static constexpr std::chrono::milliseconds kSettle = 250ms;

    explicit ScrollActivity(Clock* clock, QObject* parent = nullptr);
    ~ScrollActivity() override;

    bool isScrolling() const { return m_scrolling; }
    enum class Phase { start, update, end };
    Q_INVOKABLE void track(bool vertical, int phase);
    void track(bool vertical, Phase phase);

Q_SIGNALS:
    void isScrollingChanged();

private:
    void set(bool on);
    std::unique_ptr<ClockTimer> m_settle;
    bool m_scrolling = false;
};

// Pages popped by going back, newest last, so that the mouse's forward
// button and a swipe can bring them back.
class NavigationHistory : public QObject {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY changed)
public:
    static constexpr int kMaxEntries = 20;

    using QObject::QObject;

    // kind: "page" or "expanding"; other routes are not remembered.
    // route: whatever rebuilds the page (component and properties).
    Q_INVOKABLE void didPop(QObject* navigator, const QString& kind, const QVariant& route);
    Q_INVOKABLE void didPush(const QString& kind, bool hadPrevious);
    Q_INVOKABLE void goForward();
    int size() const { return int(m_entries.size()); }
    bool replaying() const { return m_replay; }

Q_SIGNALS:
    void changed();
    // Pushes the route again on its navigator; handled synchronously.
    void replay(QObject* navigator, const QString& kind, const QVariant& route);

private:
    struct Entry {
        QPointer<QObject> navigator;
        QString kind;
        QVariant route;
    };
    QList<Entry> m_entries;
    bool m_replay = false;
};

// The mouse's back and forward buttons and two-finger horizontal swipes.
class PointerNavigation : public QObject {
    Q_OBJECT
public:
    static constexpr double kSwipeDistance = 110;
    static constexpr int kBackButton = 0x08;
    static constexpr int kForwardButton = 0x10;

    explicit PointerNavigation(NavigationHistory* history, QObject* parent = nullptr);

    // Set by the shell while a navigator can take the steps.
    Q_INVOKABLE void setNavigatorAvailable(bool available) { m_available = available; }
    Q_INVOKABLE void onPointerDown(bool mouse, int buttons);
    Q_INVOKABLE void onPanZoomStart();
    Q_INVOKABLE void onPanZoomUpdate(double dx, double dy);

Q_SIGNALS:
    void backRequested();

private:
    void forward();
    NavigationHistory* m_history;
    QPointF m_pan;
    bool m_handled = false;
    bool m_available = true;
};

} // namespace vorn
