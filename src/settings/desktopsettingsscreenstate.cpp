/*
 * Runs the settings window between mount() and unmount(): search, section marking, jumps and row
 * actions, all reaching the settings through the hub's controller. A reveal first brings the pane
 * back to the cards, then scrolls to the section and, if the entry has an action, opens its page
 * or link. The timed steps are coroutines that sleep on the hub's clock and check after each sleep
 * that the window still exists and is mounted. Views learn that settings may have changed from the
 * revision, which grows on each controller change and on direct writes here.
 */
#include "settings/desktopsettingsscreenstate.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "platform/clock.h"
#include "settings/desktopsettingshub.h"
#include "settings/desktopsettingssections.h"
#include "desktop/desktopshellstate.h"
#include "desktop/loginagent.h"
#include "look/toast.h"
#include "store/settingsstore.h"

#include <algorithm>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Settings");

} // namespace

DesktopSettingsScreenState::DesktopSettingsScreenState(QObject* parent)
    : QObject(parent)
{
}

// Unmounting here makes the hub forget this window even if the view never called unmount().
DesktopSettingsScreenState::~DesktopSettingsScreenState()
{
    unmount();
}

void DesktopSettingsScreenState::setHub(DesktopSettingsHub* hub)
{
    if (hub == m_hub)
        return;
    m_hub = hub;
    Q_EMIT hubChanged();
    // The version and the section bodies are read through the hub, so views must ask for them
    // again.
    bumpRevision();
}

// The entry is read in mount(), so a value set later has no effect until the next mount.
void DesktopSettingsScreenState::setInitialEntry(const QVariant& entry)
{
    m_initialEntry = entry;
    Q_EMIT initialEntryChanged();
}

// Does nothing without a hub that has a shell. m_mounted then stays false, so a later call can
// still succeed. A second call while mounted is ignored, which keeps the timer and the controller
// connection single.
void DesktopSettingsScreenState::mount()
{
    if (m_mounted || !m_hub || !m_hub->shellState())
        return;
    m_mounted = true;
    m_hub->registerSettings(this);
    m_highlightTimer = m_hub->clock()->createTimer();
    m_highlightTimer->setSingleShot(true);
    connect(m_highlightTimer.get(), &ClockTimer::timeout, this, [this] { setHighlighted(-1); });
    AppController& controller = m_hub->controller();
    m_controllerChanged = connect(&controller, &AppController::changed, this, [this] { bumpRevision(); });
    // The start-up block shows the login agent as it is on disk.
    m_hub->loginAgent().syncStoredFlag(controller.settings());
    bumpRevision();
    if (const auto entry = entryOf(m_initialEntry)) {
        QPointer self(this);
        // The lambda captures nothing and takes its values as parameters, because a coroutine
        // copies parameters into its frame, while captures would die with the temporary lambda at
        // the first suspension.
        fireAndForget(
            [](QPointer<DesktopSettingsScreenState> self, SettingsSearchEntry entry) -> QCoro::Task<> {
                co_await self->m_hub->clock()->sleep(kInitialReveal);
                // The window may have been closed or destroyed during the 320 ms wait.
                if (self && self->m_mounted)
                    co_await self->revealEntryTask(entry);
            }(self, *entry),
            kTag, QStringLiteral("reveal the first entry"));
    }
}

void DesktopSettingsScreenState::unmount()
{
    if (!m_mounted)
        return;
    // Cleared first, since waiting coroutines and the hub take this flag as the sign that the
    // window is gone.
    m_mounted = false;
    disconnect(m_controllerChanged);
    m_highlightTimer.reset();
    if (m_hub)
        m_hub->unregisterSettings(this);
}

QVariantList DesktopSettingsScreenState::sections() const
{
    QVariantList out;
    for (const DesktopSection section : desktopSections())
        out << QVariantMap { { QStringLiteral("section"), int(section) },
            { QStringLiteral("title"), desktopSectionTitle(section) },
            { QStringLiteral("icon"), desktopSectionIcon(section) } };
    return out;
}

QVariantList DesktopSettingsScreenState::results() const
{
    QVariantList out;
    for (const auto& entry : m_results)
        out << settingsEntryMap(entry);
    return out;
}

// The query is trimmed for this test, so one made of blanks still shows the sections. This shares
// resultsChanged with the results, as search() sets both before it emits.
QString DesktopSettingsScreenState::sidebarForm() const
{
    if (m_query.trimmed().isEmpty())
        return QStringLiteral("sections");
    return m_results.isEmpty() ? QStringLiteral("empty") : QStringLiteral("results");
}

QString DesktopSettingsScreenState::version() const
{
    return m_hub && m_hub->shellState() ? m_hub->controller().version() : QString();
}

void DesktopSettingsScreenState::setPaneDepth(int depth)
{
    if (depth == m_paneDepth)
        return;
    m_paneDepth = depth;
    Q_EMIT paneDepthChanged();
}

// Built from the present settings at each call, so a position is always looked up in the index as
// it is now.
QList<SettingsSearchEntry> DesktopSettingsScreenState::index() const
{
    if (!m_hub || !m_hub->shellState())
        return {};
    return buildSettingsSearchIndex(m_hub->controller().settings());
}

// Accepts a map with "position" or "title", a bare number or a bare title. A usable position wins;
// one that is out of range falls back to the title, and of equal titles the first is taken.
// {position: 3} gives the fourth entry.
std::optional<SettingsSearchEntry> DesktopSettingsScreenState::entryOf(const QVariant& entry) const
{
    if (!entry.isValid() || entry.isNull())
        return std::nullopt;
    const QVariantMap map = entry.toMap();
    const QList<SettingsSearchEntry> all = index();
    bool numeric = false;
    const int position = map.contains(QStringLiteral("position")) ? map.value(QStringLiteral("position")).toInt(&numeric)
                                                                   : entry.toInt(&numeric);
    if (numeric && position >= 0 && position < all.size())
        return all[position];
    const QString title = map.isEmpty() ? entry.toString() : map.value(QStringLiteral("title")).toString();
    for (const auto& e : all)
        if (e.title == title)
            return e;
    return std::nullopt;
}

void DesktopSettingsScreenState::search(const QString& query)
{
    m_query = query;
    m_results = rankByScore(
        index(), [&](const SettingsSearchEntry& e) { return scoreSearchMatch(query, e.title, e.windowRest()); });
    m_selected = m_results.isEmpty() ? -1 : 0;
    Q_EMIT resultsChanged();
    Q_EMIT selectedResultChanged();
}

// Returns true when the key was used here, so the field should not handle it. The first Escape
// clears a query, and the next one, with the query empty, drops the focus.
bool DesktopSettingsScreenState::onSearchKey(int key, bool autoRepeat)
{
    Q_UNUSED(autoRepeat) // repeats move the selection as presses do
    if (key == Qt::Key_Escape) {
        if (!m_query.isEmpty()) {
            Q_EMIT clearSearchRequested();
            search(QString());
        } else {
            Q_EMIT dropSearchFocusRequested();
        }
        return true;
    }
    if (m_results.isEmpty())
        return false;
    const int count = int(m_results.size());
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        // Wraps at both ends. With 5 results, Down on 4 gives 5 % 5 = 0, and Up on 0 gives (-1 % 5
        // + 5) % 5 = 4. The added count is needed because % keeps the minus sign in C++.
        m_selected = ((m_selected + step) % count + count) % count;
        Q_EMIT selectedResultChanged();
        return true;
    }
    return false;
}

void DesktopSettingsScreenState::openResult(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    m_selected = index;
    Q_EMIT selectedResultChanged();
    // The task takes its entry by value, so a new search during the reveal cannot change it.
    fireAndForget(revealEntryTask(m_results[index]), kTag, QStringLiteral("reveal a result"));
}

void DesktopSettingsScreenState::revealEntry(const QVariant& entry)
{
    if (const auto found = entryOf(entry))
        fireAndForget(revealEntryTask(*found), kTag, QStringLiteral("reveal an entry"));
}

// Asks the view to pop the pane and waits 280 ms for it. At depth 1 or less the cards are already
// showing, and it returns at once. gone tells the caller that the window was destroyed or
// unmounted meanwhile; it lives in the waiting caller's frame, so it can be written even after
// this object is destroyed.
QCoro::Task<> DesktopSettingsScreenState::returnPaneToCards(bool& gone)
{
    QPointer self(this);
    gone = false;
    if (m_paneDepth <= 1)
        co_return;
    Q_EMIT popPaneRequested();
    co_await m_hub->clock()->sleep(kPaneReturn);
    gone = !self || !self->m_mounted;
}

QCoro::Task<> DesktopSettingsScreenState::revealEntryTask(SettingsSearchEntry entry)
{
    QPointer self(this);
    if (!m_mounted)
        co_return;
    bool gone = false;
    co_await returnPaneToCards(gone);
    if (gone || !self)
        co_return;
    if (!entry.hasAction()) {
        co_await scrollToSectionTask(entry.section);
        co_return;
    }
    // Not awaited, so the page or link opens without waiting for the 520 ms jump.
    fireAndForget(scrollToSectionTask(entry.section), kTag, QStringLiteral("scroll to a section"));
    // The scroll has already emitted signals by now, and a slot may have closed the window.
    if (self && self->m_mounted)
        runAction(entry.action);
}

QCoro::Task<> DesktopSettingsScreenState::scrollToSectionTask(DesktopSection section)
{
    QPointer self(this);
    if (!m_mounted)
        co_return;
    bool gone = false;
    co_await returnPaneToCards(gone);
    if (gone || !self)
        co_return;
    // A flash still running from an earlier jump would otherwise end the new highlight early.
    if (m_highlightTimer)
        m_highlightTimer->stop();
    setCurrent(section);
    setHighlighted(int(section));
    // Set before the jump is requested, so that scroll reports from the animation do not move the
    // marked section in trackVisibleSection().
    setJumping(true);
    Q_EMIT jumpRequested(int(section));
    co_await m_hub->clock()->sleep(kJump);
    if (!self || !self->m_mounted)
        co_return;
    setJumping(false);
    // The flash is timed from the end of the jump, so the card stays highlighted for about 520 +
    // 1500 = 2020 ms.
    if (m_highlightTimer)
        m_highlightTimer->start(kHighlight);
}

void DesktopSettingsScreenState::scrollToSection(int section)
{
    if (section < 0 || section >= desktopSections().size())
        return;
    fireAndForget(scrollToSectionTask(DesktopSection(section)), kTag, QStringLiteral("scroll to a section"));
}

// Marks the last card whose top has reached the 140 px line. With tops -300, 90 and 500 away from
// the bottom, cards 0 and 1 qualify and section 1 is marked.
void DesktopSettingsScreenState::trackVisibleSection(double offset, double maxExtent, const QVariantList& tops)
{
    if (m_jumping || tops.isEmpty())
        return;
    DesktopSection candidate = DesktopSection::app;
    // At the end of the scroll the last card may be too short to reach the line, so it is marked
    // directly. With maxExtent 1000 this starts at offset 996.
    if (offset >= maxExtent - kBottomSlack) {
        candidate = DesktopSection::help;
    } else {
        for (int i = 0; i < tops.size() && i < desktopSections().size(); ++i) {
            const QVariant top = tops[i];
            if (top.isValid() && !top.isNull() && top.toDouble() <= kTrackLine)
                candidate = DesktopSection(i);
        }
    }
    setCurrent(candidate);
}

double DesktopSettingsScreenState::jumpTarget(double offset, double cardTop, double maxExtent)
{
    // Offset 200 and cardTop 300 give 484; with maxExtent 450 the result is 450. The inner max
    // keeps the upper bound from falling below 0, which std::clamp does not allow.
    return std::clamp(offset + cardTop - kJumpMargin, 0.0, std::max(0.0, maxExtent));
}

QVariantList DesktopSettingsScreenState::sectionBody(int section) const
{
    if (!m_hub || !m_hub->shellState() || section < 0 || section >= desktopSections().size())
        return {};
    return desktopSectionBody(
        DesktopSection(section), DesktopSettingsValues::read(m_hub->controller().settings(), SettingsLinks::ofBuild()));
}

void DesktopSettingsScreenState::runAction(const SettingsEntryAction& action)
{
    if (!m_hub || !m_hub->shellState())
        return;
    const QVariantMap road = resolveSettingsAction(action, m_hub->controller().settings(), SettingsLinks::ofBuild());
    const QString kind = road.value(QStringLiteral("kind")).toString();
    if (kind == QStringLiteral("url")) {
        const QString target = road.value(QStringLiteral("target")).toString();
        if (!m_hub->openExternalUrl(target))
            sayLinkNotOpened(this, target);
    } else if (kind == QStringLiteral("page")) {
        QVariantMap properties;
        const QString link = road.value(QStringLiteral("link")).toString();
        // Passed only when there is one, so that otherwise the page is given no link property at
        // all.
        if (!link.isEmpty())
            properties.insert(QStringLiteral("link"), link);
        Q_EMIT openPageRequested(road.value(QStringLiteral("target")).toString(), properties);
    }
}

void DesktopSettingsScreenState::activateRow(const QString& key)
{
    if (!m_hub || !m_hub->shellState())
        return;
    namespace K = DesktopSettingsKeys;
    AppController& controller = m_hub->controller();
    const SettingsLinks links = SettingsLinks::ofBuild();
    if (key == K::tunMode || key == K::proxyMode) {
        const bool tun = key == K::tunMode;
        // Choosing the mode already in use starts no switch.
        if (tun != controller.settings().desktopTunMode())
            fireAndForget(controller.setDesktopMode(tun), kTag, QStringLiteral("switch the mode"));
    } else if (key == K::serviceBot) {
        runAction(SettingsEntryAction::url(links.serviceBot));
    } else if (key == K::website) {
        runAction(SettingsEntryAction::url(links.website));
    } else if (key == K::support) {
        runAction({ SettingsEntryAction::Kind::support, {} });
    } else if (!key.isEmpty()) {
        // Any other key is taken as a page name, so a new row that is not a page needs its own
        // branch above.
        runAction(SettingsEntryAction::page(key));
    }
}

void DesktopSettingsScreenState::setRowSwitch(const QString& key, bool value)
{
    if (!m_hub || !m_hub->shellState())
        return;
    namespace K = DesktopSettingsKeys;
    AppController& controller = m_hub->controller();
    SettingsStore& settings = controller.settings();
    QPointer self(this);
    if (key == K::launchAtStartup) {
        fireAndForget(
            [](QPointer<DesktopSettingsScreenState> self, LoginAgent agent, SettingsStore& settings,
                bool value) -> QCoro::Task<> {
                // The agent was copied into this coroutine, but settings is a reference and must
                // outlive the toggle.
                co_await agent.toggleLaunchAtLogin(value, settings);
                if (self && self->m_mounted)
                    self->bumpRevision();
            }(self, m_hub->loginAgent(), settings, value),
            kTag, QStringLiteral("open at login"));
    } else if (key == K::autostartInTray) {
        settings.setAutostartInTray(value);
        bumpRevision();
    } else if (key == K::autoconnectOnLaunch) {
        settings.setAutoconnectOnLaunch(value);
        bumpRevision();
    } else if (key == K::minimizeToTray) {
        settings.setMinimizeToTray(value);
        bumpRevision();
    } else if (key == K::advancedMode) {
        // No bump here: the controller's changed signal does that while the window is mounted.
        fireAndForget(controller.setAdvancedMode(value), kTag, QStringLiteral("advanced mode"));
    }
}

void DesktopSettingsScreenState::setCurrent(DesktopSection section)
{
    if (section == m_current)
        return;
    m_current = section;
    Q_EMIT currentSectionChanged();
}

// -1 means that no card flashes.
void DesktopSettingsScreenState::setHighlighted(int section)
{
    if (section == m_highlighted)
        return;
    m_highlighted = section;
    Q_EMIT highlightedSectionChanged();
}

void DesktopSettingsScreenState::setJumping(bool jumping)
{
    if (jumping == m_jumping)
        return;
    m_jumping = jumping;
    Q_EMIT jumpingChanged();
}

void DesktopSettingsScreenState::bumpRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

} // namespace vorn
