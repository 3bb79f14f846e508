/*
 * Holds a working copy of the routing model, lets the page edit it and writes each edit to the
 * settings at once through save(). Edits that need a question are coroutines that wait for
 * m_sheets; after the wait they check that the object still exists and that m_shown is still set
 * before they touch the state. The model as loaded is kept in m_initial, and leaveTask() compares
 * against it to decide on a reconnect. Nearly all properties share the changed() signal, so one
 * emit refreshes groups, selection and switches together.
 */
#include "settings/routingscreen.h"

#include "base/detached.h"
#include "config/routingstore.h"
#include "look/haptics.h"
#include "look/theme.h"
#include "look/toast.h"
#include "platform/channels.h"
#include "settings/routingscreensheets.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Routing");

// Takes the list by value, so sorting leaves the caller's model in its stored order.
QList<RoutingPreset> sortedPresets(QList<RoutingPreset> presets)
{
    std::sort(presets.begin(), presets.end());
    return presets;
}

// Null while the controller, its VPN object or the host is missing.
MethodChannel* vpnChannel(AppController* controller)
{
    if (!controller || !controller->vpn() || !controller->vpn()->host())
        return nullptr;
    return controller->vpn()->host()->methodChannel(QStringLiteral("vorn/vpn"));
}

} // namespace

QString routingTargetLabel(const QString& target)
{
    if (target == kTargetDirect)
        return QStringLiteral("Напрямую");
    if (target == kTargetBlock)
        return QStringLiteral("Блок");
    if (const auto name = serverIdOfTarget(target))
        return *name;
    // Anything that is not direct, block or a server target falls through to the VPN label.
    return QStringLiteral("Через VPN");
}

QColor routingTargetColor(const QString& target, const QColor& primary, const QColor& error)
{
    if (target == kTargetDirect)
        return QColor(63, 191, 127);
    if (target == kTargetBlock)
        return error;
    return primary;
}

QStringList routingGroupOrder(const QStringList& targets)
{
    QStringList order;
    // The fixed targets come first whatever the input order: direct, server:A, vpn gives vpn,
    // direct, server:A.
    for (const QString& fixed : { kTargetVpn, kTargetDirect, kTargetBlock })
        if (targets.contains(fixed))
            order.append(fixed);
    // A target that is neither fixed nor prefixed "server:" is dropped here, and groupsOf() then
    // builds no group for it. Repeated server targets are kept once.
    for (const QString& target : targets)
        if (target.startsWith(QStringLiteral("server:")) && !order.contains(target))
            order.append(target);
    return order;
}

bool sameRouting(const RoutingConfig& a, const RoutingConfig& b)
{
    return a.withPresets(sortedPresets(a.presets())) == b.withPresets(sortedPresets(b.presets()));
}

// One item "example.com" sent direct gives "example.com — напрямую", three items give "Добавлено 3
// — напрямую". A non-empty singular replaces the item's own text; addAppsTask() passes one, as its
// items are package names.
QString routingAddedToast(const QStringList& items, const QString& target, const QString& singular)
{
    const QString label = routingTargetLabel(target).toLower();
    if (items.size() == 1)
        return (singular.isEmpty() ? items.first() : singular) + QStringLiteral(" — ") + label;
    return QStringLiteral("Добавлено ") + QString::number(items.size()) + QStringLiteral(" — ") + label;
}

RoutingScreenState::RoutingScreenState(QObject* parent)
    : QObject(parent)
    , m_sheets(std::make_unique<PresentedRoutingSheets>(this))
{
}

// Members are destroyed after this body, and QPointers to the object are cleared later still, in
// ~QObject. In between, m_shown is what stops a resumed task.
RoutingScreenState::~RoutingScreenState() { m_shown = false; }

void RoutingScreenState::setControllerObject(QObject* controller)
{
    setController(qobject_cast<AppController*>(controller));
}

void RoutingScreenState::setController(AppController* controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    // Clearing the flag makes ensureLoaded() read the model of the new controller and take a new
    // baseline. With a null controller the old model stays.
    m_loaded = false;
    ensureLoaded();
    Q_EMIT controllerChanged();
    Q_EMIT changed();
}

void RoutingScreenState::setContext(QQuickItem* context)
{
    if (context == m_context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

void RoutingScreenState::setSheets(std::unique_ptr<RoutingSheets> sheets) { m_sheets = std::move(sheets); }

void RoutingScreenState::ensureLoaded()
{
    if (m_loaded || !m_controller)
        return;
    m_loaded = true;
    m_routing = storedRouting(m_controller->settings());
    // The baseline for leaveTask(); later edits change m_routing only.
    m_initial = m_routing;
    // Labels for the chips of the per-application rules.
    if (!m_routing.apps().isEmpty())
        run([](QPointer<RoutingScreenState> self) -> QCoro::Task<> {
            // The lambda object is a temporary, so the pointer comes in as a parameter, which is
            // copied into the coroutine frame. A capture would dangle once the task is suspended.
            if (self)
                co_await self->loadInstalledApps();
        }(this));
}

void RoutingScreenState::run(QCoro::Task<> task) { fireAndForget(std::move(task), kTag, QStringLiteral("routing screen")); }

void RoutingScreenState::haptic(int kind) const
{
    QQmlEngine* engine = qmlEngine(this);
    // Without a QML engine, as for an object made in plain C++, there is no feedback and the edit
    // simply goes on.
    if (!engine)
        return;
    Haptics* haptics = Haptics::of(*engine);
    if (kind == 1)
        haptics->hapticConfirm();
    else if (kind == 2)
        haptics->hapticAction();
    else
        haptics->hapticTap();
}

// The one place where edits reach the store. The page is told first, then the settings are written
// and the controller is notified; with no controller the edit stays in memory.
void RoutingScreenState::save(const RoutingConfig& model)
{
    m_routing = model;
    Q_EMIT changed();
    if (m_controller) {
        storeRouting(m_controller->settings(), model);
        m_controller->notify();
    }
}

bool RoutingScreenState::allSelected() const
{
    const TextPairs entries = m_routing.entryTargets();
    // all_of is true for an empty range, so an empty list has to be answered here.
    if (entries.isEmpty())
        return false;
    return std::all_of(entries.begin(), entries.end(), [this](const auto& pair) { return m_selected.contains(pair.first); });
}

QString RoutingScreenState::groupLabel(const QString& target) const
{
    if (const auto name = serverIdOfTarget(target)) {
        // A rule can outlive its server. A location that is not found, or cannot be looked up
        // without a controller, gets the deleted-server text instead of its bare name.
        if (!m_controller || !m_controller->findLocation(*name))
            return kDeletedServerLabel;
    }
    return routingTargetLabel(target);
}

QColor RoutingScreenState::targetColor(const QString& target) const
{
    QQmlEngine* engine = qmlEngine(this);
    const Theme* theme = engine ? Theme::of(*engine) : nullptr;
    return routingTargetColor(target, theme ? theme->primary() : QColor(Qt::darkCyan), theme ? theme->error() : QColor(Qt::red));
}

namespace {

// Groups of (key, target) pairs in the group order, keys in their order.
QVariantList groupsOf(const TextPairs& pairs, const std::function<QVariantMap(const QString& target)>& head,
    const std::function<QVariant(const QString& key)>& item)
{
    // Distinct targets are collected first, then the pairs are walked once per target: (a, vpn),
    // (b, direct), (c, vpn) gives vpn with a and c, then direct with b.
    QStringList targets;
    for (const auto& [key, target] : pairs)
        if (!targets.contains(target))
            targets.append(target);
    QVariantList groups;
    for (const QString& target : routingGroupOrder(targets)) {
        QVariantList items;
        for (const auto& [key, owner] : pairs)
            if (owner == target)
                items.append(item(key));
        QVariantMap group = head(target);
        group.insert(QStringLiteral("count"), items.size());
        group.insert(QStringLiteral("items"), items);
        groups.append(group);
    }
    return groups;
}

} // namespace

QVariantList RoutingScreenState::siteGroups() const
{
    return groupsOf(
        m_routing.entryTargets(),
        [this](const QString& target) {
            return QVariantMap { { QStringLiteral("target"), target }, { QStringLiteral("label"), groupLabel(target) },
                { QStringLiteral("color"), targetColor(target) } };
        },
        [](const QString& entry) { return QVariant(entry); });
}

QVariantList RoutingScreenState::appGroups() const
{
    return groupsOf(
        m_routing.apps(),
        [this](const QString& target) {
            return QVariantMap { { QStringLiteral("target"), target }, { QStringLiteral("label"), groupLabel(target) },
                { QStringLiteral("color"), targetColor(target) } };
        },
        [this](const QString& package) {
            return QVariant(QVariantMap { { QStringLiteral("package"), package }, { QStringLiteral("label"), appLabel(package) } });
        });
}

bool RoutingScreenState::showsAndroidNote() const
{
    // No controller counts as 0, which hides the note; 1 to 28 shows it and 29 hides it again.
    const int sdk = m_controller ? m_controller->androidSdk() : 0;
    return sdk >= 1 && sdk <= 28;
}

QString RoutingScreenState::appLabel(const QString& package) const
{
    if (m_apps) {
        for (const InstalledApp& app : *m_apps)
            if (app.packageName == package)
                return app.label;
    }
    // Until the application list has arrived, or for a package that is not in it, the package name
    // itself is the label.
    return package;
}

// Turns the choice "server" and the picked name into a full server target; the other choices are
// already targets.
QString RoutingScreenState::resolvedRuleTarget() const
{
    if (m_ruleTarget == u"server" && m_ruleServer)
        return serverTarget(*m_ruleServer);
    return m_ruleTarget;
}

void RoutingScreenState::clearAddError()
{
    // With no error to remove, returning early spares the page a refresh of everything bound to
    // changed().
    if (!m_addError)
        return;
    m_addError.reset();
    Q_EMIT changed();
}

QCoro::Task<> RoutingScreenState::addRulesTask(QString text)
{
    const QStringList entries = parseRuleEntries(text);
    if (entries.isEmpty())
        co_return;
    // Every entry is checked before the first one is stored, so one bad entry leaves the model
    // untouched.
    for (const QString& entry : entries) {
        if (const auto problem = validateRuleEntry(entry)) {
            // A long entry is cut in the message, which has to fit under the field.
            constexpr int kShownEntry = 40;
            // An entry of 41 characters becomes 39 plus the ellipsis, 40 in all; one of exactly 40
            // stays whole.
            const QString shown = entry.size() > kShownEntry ? entry.left(kShownEntry - 1) + u'…' : entry;
            m_addError = shown + QStringLiteral(" — ") + *problem;
            Q_EMIT changed();
            co_return;
        }
    }
    if (m_ruleTarget == u"server" && !m_ruleServer) {
        co_await setRuleTargetTask(QStringLiteral("server"));
        co_return;
    }
    haptic(2);
    const QString target = resolvedRuleTarget();
    save(m_routing.moveEntries(entries, target));
    m_addError.reset();
    Q_EMIT changed();
    // Not reached after a refusal, so the refused text stays in the field and can be corrected.
    Q_EMIT inputCleared();
    m_sheets->toast(routingAddedToast(entries, target));
}

QCoro::Task<> RoutingScreenState::setRuleTargetTask(QString value)
{
    haptic(0);
    if (value != u"server") {
        m_ruleTarget = value;
        Q_EMIT changed();
        co_return;
    }
    // "server" takes effect only together with a picked name; a dismissed picker keeps the former
    // target and server. The branch above leaves m_ruleServer alone, so a later picker opens with
    // that server marked.
    QPointer self(this);
    const std::optional<QString> name = co_await pickServer(m_ruleServer);
    if (!self || !m_shown || !name)
        co_return;
    m_ruleTarget = value;
    m_ruleServer = name;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> RoutingScreenState::pickServer(std::optional<QString> current)
{
    co_return co_await m_sheets->server(std::move(current));
}

// Joins two questions: the target sheet, then the server picker if "server" was chosen. An empty
// result means dismissal or deletion, and only the deleted flag tells them apart. The reference
// stays valid because the callers keep the flag in their own coroutine frame while they await this
// task.
QCoro::Task<std::optional<QString>> RoutingScreenState::chooseTarget(
    QString title, std::optional<QString> current, bool& deleted)
{
    QPointer self(this);
    const std::optional<QString> choice = co_await m_sheets->ruleTarget(title, current);
    // self is tested first, since m_shown is a member and can be read only while the object
    // exists.
    if (!self || !m_shown || !choice)
        co_return std::nullopt;
    if (*choice == u"delete") {
        deleted = true;
        co_return std::nullopt;
    }
    if (*choice == u"server") {
        // Named: g++ 12 destroys temporaries of a co_await expression twice.
        std::optional<QString> marked;
        if (current)
            marked = serverIdOfTarget(*current);
        const std::optional<QString> name = co_await pickServer(std::move(marked));
        if (!self || !m_shown || !name)
            co_return std::nullopt;
        co_return serverTarget(*name);
    }
    co_return choice;
}

QCoro::Task<> RoutingScreenState::editSiteTask(QString entry, QString groupTarget)
{
    QPointer self(this);
    bool deleted = false;
    const std::optional<QString> target = co_await chooseTarget(entry, groupTarget, deleted);
    if (!self || !m_shown)
        co_return;
    // After a dismissal both tests fail and nothing is saved.
    if (deleted)
        save(m_routing.removeEntries({ entry }));
    else if (target)
        save(m_routing.moveEntries({ entry }, *target));
}

QCoro::Task<> RoutingScreenState::editAppTask(QString package, QString groupTarget)
{
    QPointer self(this);
    bool deleted = false;
    const std::optional<QString> target = co_await chooseTarget(appLabel(package), groupTarget, deleted);
    if (!self || !m_shown)
        co_return;
    if (deleted)
        save(m_routing.removeAppTarget(package));
    else if (target)
        save(m_routing.setAppTargets({ package }, *target));
}

QCoro::Task<> RoutingScreenState::changeSelectedTargetsTask()
{
    if (m_selected.isEmpty())
        co_return;
    QSet<QString> current;
    // A target is marked in the sheet only if the whole selection agrees on it: two direct entries
    // mark direct, one direct and one vpn mark nothing. An entry without a target adds an empty
    // string, which also rules out a mark.
    for (const QString& entry : m_selected)
        current.insert(m_routing.targetOf(entry).value_or(QString()));
    const QString title = m_selected.size() == 1 ? m_selected.first()
                                                 : QStringLiteral("Выбрано ") + QString::number(m_selected.size());
    const std::optional<QString> shared
        = current.size() == 1 && !current.begin()->isEmpty() ? std::optional(*current.begin()) : std::nullopt;
    QPointer self(this);
    bool deleted = false;
    // Copied because the selection can change while the sheet is open; the answer applies to what
    // was selected when it was asked.
    const QStringList selected = m_selected;
    const std::optional<QString> target = co_await chooseTarget(title, shared, deleted);
    if (!self || !m_shown)
        co_return;
    if (deleted) {
        save(m_routing.removeEntries(selected));
        exitSelection();
    } else if (target) {
        save(m_routing.moveEntries(selected, *target));
        exitSelection();
    }
}

QCoro::Task<QList<InstalledApp>> RoutingScreenState::loadInstalledApps()
{
    if (m_apps)
        co_return *m_apps;
    QPointer self(this);
    const QList<InstalledApp> apps = co_await listInstalledApps(vpnChannel(m_controller));
    if (self && m_shown) {
        // A failed request throws before this point, so m_apps stays unset and the next call asks
        // again. The emit lets the groups replace package names with labels.
        m_apps = apps;
        Q_EMIT changed();
    }
    co_return apps;
}

QCoro::Task<> RoutingScreenState::addAppsTask()
{
    QPointer self(this);
    QList<InstalledApp> apps;
    try {
        apps = co_await loadInstalledApps();
    } catch (const std::exception& error) {
        // No picker and no message: the host did not answer.
        qWarning("installed applications: %s", error.what());
        co_return;
    }
    if (!self || !m_shown)
        co_return;
    // Applications that already have a rule are left out of the picker; editAppTask() is the way
    // to change those.
    QStringList excluded;
    for (const auto& [package, target] : m_routing.apps())
        excluded.append(package);
    const std::optional<QStringList> chosen = co_await m_sheets->apps(apps, excluded);
    if (!self || !m_shown || !chosen || chosen->isEmpty())
        co_return;
    QString target = resolvedRuleTarget();
    if (m_ruleTarget == u"server" && !m_ruleServer) {
        const std::optional<QString> name = co_await pickServer(std::nullopt);
        if (!self || !m_shown || !name)
            co_return;
        target = serverTarget(*name);
    }
    save(m_routing.setAppTargets(*chosen, target));
    m_sheets->toast(routingAddedToast(*chosen, target, QStringLiteral("Приложение")));
}

void RoutingScreenState::startSelection(const QString& entry)
{
    haptic(0);
    m_selecting = true;
    m_selected.clear();
    if (!entry.isEmpty())
        m_selected.append(entry);
    Q_EMIT changed();
}

// Ends selection mode, unlike clearSelection(), which empties the list but keeps the mode on.
void RoutingScreenState::exitSelection()
{
    m_selecting = false;
    m_selected.clear();
    Q_EMIT changed();
}

void RoutingScreenState::toggleSelected(const QString& entry)
{
    // removeOne() reports whether the entry was there, so a single call both tests and deselects.
    if (!m_selected.removeOne(entry))
        m_selected.append(entry);
    Q_EMIT changed();
}

void RoutingScreenState::selectAll()
{
    m_selected.clear();
    for (const auto& [entry, target] : m_routing.entryTargets())
        m_selected.append(entry);
    Q_EMIT changed();
}

void RoutingScreenState::clearSelection()
{
    m_selected.clear();
    Q_EMIT changed();
}

void RoutingScreenState::deleteSelected()
{
    haptic(1);
    // Has to come before exitSelection(), which empties the list passed here.
    save(m_routing.removeEntries(m_selected));
    exitSelection();
}

void RoutingScreenState::togglePreset(const QString& preset, bool on)
{
    const auto which = routingPresetFromName(preset);
    if (!which)
        return;
    haptic(0);
    QList<RoutingPreset> presets = m_routing.presets();
    // Removing first keeps a preset from being listed twice. Switching one off and on moves it to
    // the end, the change of order that sameRouting() ignores.
    presets.removeAll(*which);
    if (on)
        presets.append(*which);
    save(m_routing.withPresets(presets));
}

void RoutingScreenState::setMode(const QString& mode, bool on)
{
    const auto which = routingModeFromName(mode);
    if (!which)
        return;
    haptic(0);
    // Switching a mode off goes back to RoutingMode::all, whichever mode was named.
    RoutingConfig next = m_routing.withMode(on ? *which : RoutingMode::all);
    if (*which == RoutingMode::blockedOnly) {
        // Mode and rest are joined in one model and saved once, so the store does not receive the
        // new mode with the old rest.
        next = next.withRest(on ? kTargetDirect : kTargetVpn);
        save(next);
        m_sheets->toast(on ? QStringLiteral("«Всё остальное» теперь идёт напрямую")
                           : QStringLiteral("«Всё остальное» снова через VPN"));
        return;
    }
    save(next);
}

void RoutingScreenState::setRest(const QString& value)
{
    haptic(0);
    save(m_routing.withRest(value));
}

void RoutingScreenState::leave() { run(leaveTask()); }

QCoro::Task<> RoutingScreenState::leaveTask()
{
    // Tasks still waiting for a sheet now drop their answers, so a late one cannot change the
    // model after the comparison below.
    m_shown = false;
    if (!m_controller || sameRouting(m_routing, m_initial))
        co_return;
    // A copy in the coroutine frame, because this object may be destroyed while the reconnect is
    // running.
    QPointer<AppController> controller = m_controller;
    co_await controller->reconnectIfRunning();
}

} // namespace vorn
