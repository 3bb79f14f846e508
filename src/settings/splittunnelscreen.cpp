/*
 * Backs a QML screen where the user picks which applications go through the VPN and which go
 * around it. setController() copies the stored mode and ticks from the settings, keeps a second
 * copy as a baseline and starts loading the installed applications. Each user edit of the mode or
 * the ticks ends in save(), which rebuilds the stored order and hands it to the controller
 * straight away. leave() then asks for a reconnect only if the outcome differs from the baseline.
 * The properties share one changed signal, so QML reads them all again, filtered rows included,
 * after any change.
 */
#include "settings/splittunnelscreen.h"

#include "base/detached.h"
#include "look/haptics.h"
#include "platform/channels.h"

#include <QQmlEngine>

#include <algorithm>

namespace vorn {

namespace {

// Compared with the whole lower-cased id; a longer id such as com.drweb.x is caught by the
// prefixes below instead.
const QStringList kRussianIds { QStringLiteral("com.deliveryclub"), QStringLiteral("com.citymobil"),
    QStringLiteral("com.drweb") };

// The closing dot keeps com.vk. from matching com.vkontakte.x, which has its own entry. The ru.
// entries make a difference only for system applications, since isRussianApp() accepts a user
// application under ru. anyway.
const QStringList kRussianPrefixes { QStringLiteral("com.yandex."), QStringLiteral("ru.yandex."),
    QStringLiteral("com.vkontakte."), QStringLiteral("com.vk."), QStringLiteral("ru.vk."), QStringLiteral("ru.mail."),
    QStringLiteral("ru.ok."), QStringLiteral("com.avito."), QStringLiteral("com.wildberries."),
    QStringLiteral("ru.ozon."), QStringLiteral("ru.sberbankmobile"), QStringLiteral("ru.sberbank."),
    QStringLiteral("ru.vtb24."), QStringLiteral("ru.tinkoff."), QStringLiteral("com.idamob.tinkoff."),
    QStringLiteral("ru.alfabank."), QStringLiteral("ru.raiffeisen."), QStringLiteral("ru.gazprombank."),
    QStringLiteral("ru.rosbank."), QStringLiteral("ru.mts."), QStringLiteral("ru.beeline."),
    QStringLiteral("ru.megafon."), QStringLiteral("ru.tele2."), QStringLiteral("ru.rostel."),
    QStringLiteral("ru.gosuslugi."), QStringLiteral("ru.mos."), QStringLiteral("ru.nalog."), QStringLiteral("ru.rzd."),
    QStringLiteral("ru.kinopoisk."), QStringLiteral("ru.ivi."), QStringLiteral("ru.more."), QStringLiteral("ru.start."),
    QStringLiteral("ru.rutube."), QStringLiteral("com.kaspersky."), QStringLiteral("com.drweb."),
    QStringLiteral("com.lamoda."), QStringLiteral("ru.lamoda."), QStringLiteral("ru.dodopizza."),
    QStringLiteral("ru.samokat."), QStringLiteral("ru.vkusvill."), QStringLiteral("ru.perekrestok."),
    QStringLiteral("ru.megamarket."), QStringLiteral("ru.aliexpress."), QStringLiteral("ru.hh."),
    QStringLiteral("ru.cian."), QStringLiteral("ru.auto."), QStringLiteral("ru.drom."),
    QStringLiteral("ru.sportmaster."), QStringLiteral("ru.mvideo."), QStringLiteral("ru.dns."),
    QStringLiteral("ru.citilink."), QStringLiteral("ru.leroymerlin."), QStringLiteral("ru.magnit."),
    QStringLiteral("ru.x5."), QStringLiteral("ru.letoile."), QStringLiteral("ru.goldapple."),
    QStringLiteral("com.punicapp.") };

} // namespace

bool isRussianApp(const InstalledApp& app)
{
    const QString id = app.packageName.toLower();
    if (kRussianIds.contains(id))
        return true;
    for (const QString& prefix : kRussianPrefixes)
        if (id.startsWith(prefix))
            return true;
    // An id with no list match gets here: ru.example.app counts when the user installed it, but
    // not when it is a system application.
    return !app.isSystem && id.startsWith(QStringLiteral("ru."));
}

// Both groups keep the order of apps; pinned only decides the group. Apps A, B, C with C, A pinned
// give A, C, B.
QList<InstalledApp> listedSplitApps(const QList<InstalledApp>& apps, const QSet<QString>& selected,
    const QStringList& pinned, const QString& query, bool showSystem)
{
    const QString q = query.trimmed().toLower();
    QList<InstalledApp> first;
    QList<InstalledApp> rest;
    for (const InstalledApp& app : apps) {
        // A ticked system application stays listed so that it can be unticked, though the query
        // below may still hide it.
        if (app.isSystem && !showSystem && !selected.contains(app.packageName))
            continue;
        if (!q.isEmpty() && !app.label.toLower().contains(q) && !app.packageName.contains(q))
            continue;
        (pinned.contains(app.packageName) ? first : rest).append(app);
    }
    return first + rest;
}

SplitTunnelScreenState::SplitTunnelScreenState(QObject* parent)
    : QObject(parent)
{
}

void SplitTunnelScreenState::setControllerObject(QObject* controller)
{
    // An object of another type casts to null, which setController() takes as no controller.
    setController(qobject_cast<AppController*>(controller));
}

void SplitTunnelScreenState::setController(AppController* controller)
{
    // Setting the same controller again must not move the baseline for hasChanges() or reload the
    // list.
    if (controller == m_controller)
        return;
    m_controller = controller;
    if (m_controller) {
        m_mode = m_initialMode = m_controller->settings().splitMode();
        m_order = m_controller->settings().splitApps();
        // The set serves lookups, while m_order keeps the stored sequence that a set would lose.
        m_selected = QSet<QString>(m_order.begin(), m_order.end());
        m_initialSelection = m_selected;
        // A snapshot that toggleApp() leaves alone, so a row keeps its place when its tick
        // changes.
        m_pinned = m_order;
        loadApps();
    }
    Q_EMIT changed();
}

QString SplitTunnelScreenState::caption() const
{
    switch (m_mode) {
    case SplitMode::exclude:
        return QStringLiteral("Отмеченные приложения ходят напрямую: банки, госуслуги, маркетплейсы.");
    case SplitMode::include:
        return QStringLiteral("Через VPN идут только отмеченные приложения, остальные напрямую.");
    case SplitMode::off:
        break;
    }
    return QStringLiteral("Все приложения идут через VPN. Пинг и подписка vorn — всегда напрямую.");
}

QString SplitTunnelScreenState::countText() const
{
    // Stored ticks count even when their package is not among the loaded applications.
    if (m_selected.isEmpty())
        return QStringLiteral("ничего не отмечено");
    return QStringLiteral("отмечено ") + QString::number(m_selected.size());
}

void SplitTunnelScreenState::setQuery(const QString& query)
{
    // Kept as typed; trimming and lower-casing happen in listedSplitApps(), so the text field gets
    // back its own text.
    m_query = query;
    Q_EMIT changed();
}

void SplitTunnelScreenState::setShowSystem(bool show)
{
    m_showSystem = show;
    Q_EMIT changed();
}

QList<InstalledApp> SplitTunnelScreenState::listed() const
{
    // No value means the load is still running; a finished load without applications holds an
    // empty list. Both give no rows, and loading() tells them apart.
    return m_apps ? listedSplitApps(*m_apps, m_selected, m_pinned, m_query, m_showSystem) : QList<InstalledApp>();
}

QVariantList SplitTunnelScreenState::rows() const
{
    QVariantList rows;
    const QList<InstalledApp> apps = listed();
    for (const InstalledApp& app : apps)
        rows.append(QVariantMap { { QStringLiteral("package"), app.packageName }, { QStringLiteral("label"), app.label },
            { QStringLiteral("selected"), m_selected.contains(app.packageName) } });
    return rows;
}

// Sets are compared, so order plays no part, and ticking then unticking the same application
// leaves no change.
bool SplitTunnelScreenState::hasChanges() const { return m_mode != m_initialMode || m_selected != m_initialSelection; }

void SplitTunnelScreenState::haptic(bool confirm) const
{
    // An object created outside a QML engine has none, and then there is no feedback.
    if (QQmlEngine* engine = qmlEngine(this)) {
        if (confirm)
            Haptics::of(*engine)->hapticConfirm();
        else
            Haptics::of(*engine)->hapticTap();
    }
}

void SplitTunnelScreenState::save()
{
    // Keep the stored order; new ticks go at the end.
    QStringList order;
    // With a, b, c stored and a, c, d ticked, this pass keeps a, c and drops b; the next one adds
    // d. The contains() check also removes duplicates from the stored list.
    for (const QString& package : m_order)
        if (m_selected.contains(package) && !order.contains(package))
            order.append(package);
    // A set has no fixed order, so a caller that adds several ticks and cares about their sequence
    // must append them to m_order first, as addRussianApps() does.
    for (const QString& package : m_selected)
        if (!order.contains(package))
            order.append(package);
    m_order = order;
    Q_EMIT changed();
    if (m_controller)
        fireAndForget(m_controller->saveSplitTunnelling(m_mode, m_order), QStringLiteral("Split"),
            QStringLiteral("save"));
}

void SplitTunnelScreenState::setMode(const QString& mode)
{
    // A name that matches no mode changes nothing.
    for (SplitMode candidate : { SplitMode::off, SplitMode::exclude, SplitMode::include })
        if (splitModeName(candidate) == mode)
            setMode(candidate);
}

void SplitTunnelScreenState::setMode(SplitMode mode)
{
    if (mode == m_mode)
        return;
    haptic(false);
    m_mode = mode;
    // A change of mode is a point where the pinned group is taken afresh, so ticks made since the
    // last snapshot move to the top.
    m_pinned = QStringList(m_order);
    for (const QString& package : m_selected)
        if (!m_pinned.contains(package))
            m_pinned.append(package);
    save();
}

void SplitTunnelScreenState::toggleApp(const QString& package, bool on)
{
    haptic(false);
    if (on)
        m_selected.insert(package);
    else
        m_selected.remove(package);
    save();
}

void SplitTunnelScreenState::clearSelection()
{
    haptic(false);
    m_selected.clear();
    save();
}

void SplitTunnelScreenState::loadApps()
{
    fireAndForget(loadAppsTask(), QStringLiteral("Split"), QStringLiteral("installed applications"));
}

QCoro::Task<> SplitTunnelScreenState::loadAppsTask()
{
    // Without a value loading() is true again, so a repeated load shows as loading and drops the
    // old error.
    m_apps.reset();
    m_loadError.reset();
    Q_EMIT changed();
    // The screen may be destroyed during the await, and the coroutine does not keep it alive.
    QPointer self(this);
    MethodChannel* channel = m_controller && m_controller->vpn() && m_controller->vpn()->host()
        ? m_controller->vpn()->host()->methodChannel(QStringLiteral("vorn/vpn"))
        : nullptr;
    QList<InstalledApp> apps;
    std::optional<QString> failure;
    try {
        apps = co_await listInstalledApps(channel);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // self is tested first because m_shown is a member. A result that arrives after leave() is
    // dropped.
    if (!self || !m_shown)
        co_return;
    if (failure) {
        // An empty list rather than no value, otherwise loading() would stay true after a failure.
        m_apps = QList<InstalledApp>();
        m_loadError = QStringLiteral("Не удалось получить список приложений: ") + *failure;
    } else {
        // Applications whose labels differ only in case keep the order in which they were
        // received.
        std::stable_sort(apps.begin(), apps.end(),
            [](const InstalledApp& a, const InstalledApp& b) { return a.label.toLower() < b.label.toLower(); });
        m_apps = apps;
        if (apps.isEmpty())
            m_loadError = kEmptyListText;
    }
    Q_EMIT changed();
}

QString SplitTunnelScreenState::addRussianApps()
{
    QStringList candidates;
    // Goes through all loaded applications, not listed(), so the query and the system filter do
    // not narrow the preset. Before the load ends there are no candidates.
    for (const InstalledApp& app : m_apps.value_or(QList<InstalledApp>()))
        if (isRussianApp(app) && !candidates.contains(app.packageName))
            candidates.append(app.packageName);
    if (candidates.isEmpty())
        return QStringLiteral("Российские приложения не найдены в списке установленных");
    QStringList fresh;
    for (const QString& package : candidates)
        if (!m_selected.contains(package))
            fresh.append(package);
    // With nothing new to tick but another mode set, the method goes on: it switches to exclude
    // and reports 0 added.
    if (fresh.isEmpty() && m_mode == SplitMode::exclude)
        return QStringLiteral("Все российские приложения уже в списке обхода");
    haptic(true);
    m_mode = SplitMode::exclude;
    // Appending to m_order here keeps the new ticks in label order when save() rebuilds the list.
    for (const QString& package : fresh) {
        m_selected.insert(package);
        m_order.append(package);
    }
    m_pinned = m_order;
    save();
    return QStringLiteral("Добавлено российских приложений в обход: ") + QString::number(fresh.size());
}

void SplitTunnelScreenState::leave()
{
    m_shown = false;
    // The edits are already saved; only the running tunnel may still need them, so an unchanged
    // outcome causes no reconnect.
    if (m_controller && hasChanges())
        fireAndForget(m_controller->reconnectIfRunning(), QStringLiteral("Split"), QStringLiteral("reconnect"));
}

} // namespace vorn
