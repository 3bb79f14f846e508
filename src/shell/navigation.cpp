/*
 * Holds the rules for window size and layout, and the small state objects behind navigation:
 * current tab, scroll activity, forward history and pointer input. They take plain numbers and
 * events and answer with values or signals, leaving the views to their listeners. In
 * MainShellState a direct choice and the page position both set the index, and m_slideTarget stops
 * the second from undoing the first during a slide. PointerNavigation signals back itself but goes
 * forward through NavigationHistory, which fills on pops and is cleared by a new push.
 */
#include "shell/navigation.h"

#include "core/appcontroller.h"
#include "platform/clock.h"


#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

QSize androidWindowSize(bool tv, const QSize& available)
{
    const QSize wanted = tv ? QSize(1920, 1080) : QSize(412, 915);
    // Each side is limited separately: 412x915 on an available 1440x860 gives 412x860. An invalid
    // or empty available size sets no limit.
    return available.isValid() && !available.isEmpty() ? wanted.boundedTo(available) : wanted;
}

bool isWideScreen(double width, double height)
{
    // All three tests count: 700x650 fails on width, 900x500 on the short side and 800x1280 on
    // orientation.
    return std::min(width, height) >= 600 && width >= 720 && width > height;
}

ShellLayout chooseShellLayout(bool android, bool tv, double width, double height, bool hasSubscriptionOrLocations)
{
    if (!android)
        return ShellLayout::desktop;
    if (tv)
        return ShellLayout::tv;
    if (!isWideScreen(width, height))
        return ShellLayout::phone;
    // A 1280x800 tablet thus stays with the phone layout until it has content to show.
    return hasSubscriptionOrLocations ? ShellLayout::tv : ShellLayout::phone;
}

void MainShellState::selectTab(int index, double fromPage)
{
    // Sent even when the index is then refused or already current.
    Q_EMIT clearFocus();
    if (index < 0 || index >= kTabCount || index == m_index)
        return;
    changeIndex(index);
    // NaN stands for an unknown position. The distance is then 0, so the move is animated, but no
    // slide target is set.
    const double from = std::isnan(fromPage) ? double(index) : fromPage;
    // Only a move of about one page is animated, with 0.01 of slack: from page 0 to 1 slides, from
    // 0 to 2 jumps.
    const bool animate = std::abs(index - from) <= 1.01;
    if (animate && !std::isnan(fromPage))
        m_slideTarget = index;
    else
        m_slideTarget.reset();
    Q_EMIT moveToPage(index, animate);
}

void MainShellState::setTab(int index)
{
    // Drops a slide in progress, so the next scroll position is followed again. No moveToPage is
    // sent from here.
    m_slideTarget.reset();
    changeIndex(index);
}

void MainShellState::changeIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
}

bool MainShellState::onPageScroll(double page, int depth)
{
    // Scrolling nested inside a page has a depth above 0 and must not change the tab.
    if (depth != 0 || std::isnan(page))
        return false;
    int mask = 0;
    // One bit per tab that is at least partly visible: page 0 gives 1, page 0.4 gives 3. The limit
    // just under 1 keeps the neighbours out when a page rests with a tiny offset.
    for (int j = 0; j < kTabCount; ++j)
        if (std::abs(page - j) < 0.999)
            mask |= 1 << j;
    if (mask != m_inView) {
        m_inView = mask;
        Q_EMIT inViewChanged();
    }
    // While sliding from 0 to 1 the index is already 1; at page 0.2 rounding would set it back to
    // 0. Positions are therefore ignored until the target is within 0.001.
    if (m_slideTarget) {
        if (std::abs(page - *m_slideTarget) > 1e-3)
            return false;
        m_slideTarget.reset();
    }
    // Halves round away from zero, so 0.5 already selects tab 1. The clamp covers overscroll: -0.6
    // rounds to -1 and becomes 0.
    const int current = std::clamp(int(std::lround(page)), 0, kTabCount - 1);
    if (current != m_index)
        Q_EMIT clearFocus();
    changeIndex(current);
    return false;
}

void MainShellState::initState(AppController& controller)
{
    m_controller = &controller;
    connect(&controller, &AppController::pendingUpdateChanged, this, &MainShellState::onPendingUpdate);
}

void MainShellState::onPendingUpdate()
{
    // Taken before the sheet is scheduled: an offer notified twice in one
    // frame shows one sheet.
    const std::optional<AppUpdate> update = m_controller ? m_controller->takePendingUpdate() : std::nullopt;
    if (!update)
        return;
    // The presenter is looked up when the queued call runs, not when it is posted, and the update
    // is copied because the local one is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, update = *update] {
            if (m_updatePresenter)
                m_updatePresenter(update);
        },
        Qt::QueuedConnection);
}

double MainShellState::indicatorWidth(double page)
{
    // The distance to the nearest page runs from 0 to 0.5, so the width is 64 at rest and peaks at
    // 92 halfway between two tabs.
    const double frac = std::abs(page - std::round(page));
    return 64 + 28 * std::sin(frac * std::numbers::pi);
}

double MainShellState::indicatorCenter(double page, double barWidth)
{
    // With 100 units for each tab, page 0 is centred at 50 and page 1 at 150.
    return (page + 0.5) * barWidth / kTabCount;
}

QEasingCurve MainShellState::tabCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0), QPointF(0, 1), QPointF(1, 1));
    return curve;
}

ScrollActivity::ScrollActivity(Clock* clock, QObject* parent)
    : QObject(parent)
    , m_settle(clock->createTimer())
{
    m_settle->setSingleShot(true);
    connect(m_settle.get(), &ClockTimer::timeout, this, [this] { set(false); });
}

ScrollActivity::~ScrollActivity() = default;

void ScrollActivity::track(bool vertical, int phase)
{
    // The value is cast unchecked; anything but end counts as active scrolling.
    track(vertical, Phase(phase));
}

void ScrollActivity::track(bool vertical, Phase phase)
{
    if (!vertical)
        return;
    // A new scroll within kSettle of the last end cancels the pending switch-off, so the flag
    // stays true without flickering. Horizontal events return earlier and leave the timer alone.
    m_settle->stop();
    if (phase == Phase::end)
        m_settle->start(kSettle);
    else
        set(true);
}

void ScrollActivity::set(bool on)
{
    if (m_scrolling == on)
        return;
    m_scrolling = on;
    Q_EMIT isScrollingChanged();
}

static bool isRecordedKind(const QString& kind)
{
    return kind == u"page" || kind == u"expanding";
}

void NavigationHistory::didPop(QObject* navigator, const QString& kind, const QVariant& route)
{
    if (!isRecordedKind(kind))
        return;
    m_entries.append({ navigator, kind, route });
    // Beyond the limit the oldest entries go first, as goForward() takes from the other end.
    while (m_entries.size() > kMaxEntries)
        m_entries.removeFirst();
    Q_EMIT changed();
}

void NavigationHistory::didPush(const QString& kind, bool hadPrevious)
{
    // A push caused by goForward() must not clear the entries still waiting behind it; a first
    // route or an unrecorded kind does not clear them either.
    if (m_replay || !hadPrevious || !isRecordedKind(kind) || m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT changed();
}

void NavigationHistory::goForward()
{
    if (m_entries.isEmpty())
        return;
    // After A and then B are popped, this replays B and leaves A for the next call. An entry
    // without a navigator is used up with no replay.
    const Entry entry = m_entries.takeLast();
    Q_EMIT changed();
    if (!entry.navigator)
        return;
    m_replay = true;
    // The destructor clears the flag even if a listener throws. Only pushes made while the signal
    // is being delivered are covered by it.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { m_replay };
    Q_EMIT replay(entry.navigator, entry.kind, entry.route);
}

PointerNavigation::PointerNavigation(NavigationHistory* history, QObject* parent)
    : QObject(parent)
    , m_history(history)
{
}

void PointerNavigation::onPointerDown(bool mouse, int buttons)
{
    if (!mouse || !m_available)
        return;
    // With both buttons in the mask, back wins.
    if (buttons & kBackButton)
        Q_EMIT backRequested();
    else if (buttons & kForwardButton)
        forward();
}

void PointerNavigation::onPanZoomStart()
{
    m_pan = {};
    m_handled = false;
}

void PointerNavigation::onPanZoomUpdate(double dx, double dy)
{
    // dx and dy are totals since the gesture began, so they replace the stored value instead of
    // adding to it.
    m_pan = QPointF(dx, dy);
    if (m_handled)
        return;
    // The swipe must be at least twice as wide as it is high: given enough distance, 100 by 50
    // passes and 100 by 51 does not. A rejected update leaves m_handled false, so a later one in
    // the same gesture can still act.
    if (std::abs(dx) < kSwipeDistance || std::abs(dx) < 2 * std::abs(dy) || !m_available)
        return;
    m_handled = true;
    if (dx > 0)
        Q_EMIT backRequested();
    else
        forward();
}

void PointerNavigation::forward()
{
    if (m_history)
        m_history->goForward();
}

} // namespace vorn
