/*
 * Connects the routing screen to its QML sheets and supplies application icons. A question becomes
 * a sheet address and a property map, presentOn() shows it and waits, and the answer is converted
 * back to a typed value or none. The picker states hold the query and the choices and build their
 * rows on each read through routeServerChoices() and offeredApps(). Icons take a separate path:
 * AppIconItem asks AppIconCache, which fetches a missing one from the host in the background and
 * signals iconReady.
 */
#include "settings/routingscreensheets.h"

#include "base/detached.h"
#include "base/locations.h"
#include "look/locationdisplay.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "platform/channels.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include <algorithm>

namespace vorn {

namespace {

// AppPickerSheetState::setAppsValue() reads the same three keys back, so a renamed key must change
// in both places.
QVariantMap appMap(const InstalledApp& app)
{
    return { { QStringLiteral("package"), app.packageName }, { QStringLiteral("label"), app.label },
        { QStringLiteral("system"), app.isSystem } };
}

QUrl sheetUrl(const QString& file) { return QUrl(QStringLiteral("qrc:/qt/qml/Vorn/Settings/") + file); }

QVariantMap targetSheetProperties(const QString& title, const std::optional<QString>& current)
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("current"), current.value_or(QString()) } };
}

QVariantMap serverSheetProperties(QObject* controller, const std::optional<QString>& current)
{
    return { { QStringLiteral("controller"), QVariant::fromValue(controller) },
        { QStringLiteral("current"), current.value_or(QString()) } };
}

QVariantMap appSheetProperties(const QList<InstalledApp>& apps, const QStringList& excluded, QObject* controller)
{
    QVariantList list;
    for (const InstalledApp& app : apps)
        list.append(appMap(app));
    return { { QStringLiteral("apps"), list }, { QStringLiteral("excluded"), excluded },
        { QStringLiteral("controller"), QVariant::fromValue(controller) } };
}

QCoro::Task<std::optional<QVariant>> presentOn(QPointer<RoutingScreenState> state, QUrl content, QVariantMap properties)
{
    QQmlEngine* engine = state ? qmlEngine(state) : nullptr;
    // Without an engine and a context item no sheet is opened. The caller gets none, which the
    // routing screen handles like a dismissed sheet.
    if (!engine || !state->context())
        co_return std::nullopt;
    co_return co_await SheetPresenter::of(*engine)->present(state->context(), content, std::move(properties));
}

} // namespace

QCoro::Task<std::optional<QByteArray>> fetchAppIcon(MethodChannel* vpnChannel, QString package)
{
    if (!vpnChannel)
        co_return std::nullopt;
    QVariantMap arguments;
    arguments.insert(QStringLiteral("package"), package);
    // An exception from the call passes through to the caller; AppIconCache::fetch() catches it.
    const QVariant answer = co_await vpnChannel->invokeMethod(QStringLiteral("appIcon"), arguments);
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    const QByteArray bytes = answer.toByteArray();
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
}

QList<Location> routeServerChoices(const AppController& controller, const QString& query)
{
    const QString q = query.trimmed().toLower();
    QList<Location> out;
    // Entries of locations() come before those of proxyLocations(), and an empty query takes all
    // of both.
    for (const QList<Location>* list : { &controller.locations(), &controller.proxyLocations() })
        for (const Location& location : *list)
            if (q.isEmpty() || locationSearchKey(location).contains(q))
                out.append(location);
    return out;
}

QList<InstalledApp> offeredApps(
    const QList<InstalledApp>& apps, const QStringList& excluded, const QString& query, bool showSystem)
{
    const QString q = query.trimmed().toLower();
    QList<InstalledApp> out;
    for (const InstalledApp& app : apps) {
        // System applications stay hidden even when the query matches them, unless showSystem is
        // set; excluded ones are hidden in either case.
        if ((app.isSystem && !showSystem) || excluded.contains(app.packageName))
            continue;
        if (!q.isEmpty() && !app.label.toLower().contains(q) && !app.packageName.contains(q))
            continue;
        out.append(app);
    }
    // Labels are compared in lower case, so "apple" comes before "Banana". Equal labels keep the
    // order of the incoming list.
    std::stable_sort(out.begin(), out.end(),
        [](const InstalledApp& a, const InstalledApp& b) { return a.label.toLower() < b.label.toLower(); });
    return out;
}

QCoro::Task<std::optional<QString>> PresentedRoutingSheets::ruleTarget(QString title, std::optional<QString> current)
{
    QUrl content = sheetUrl(QStringLiteral("RuleTargetSheet.qml"));
    QVariantMap properties = targetSheetProperties(title, current);
    const auto value = co_await presentOn(m_state, std::move(content), std::move(properties));
    // An answer of another type counts as a dismissal, so the caller sees only real strings.
    if (!value || value->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value->toString();
}

QCoro::Task<std::optional<QString>> PresentedRoutingSheets::server(std::optional<QString> current)
{
    QObject* controller = m_state ? m_state->controllerObject() : nullptr;
    QUrl content = sheetUrl(QStringLiteral("RouteServerPicker.qml"));
    QVariantMap properties = serverSheetProperties(controller, current);
    const auto value = co_await presentOn(m_state, std::move(content), std::move(properties));
    if (!value || value->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value->toString();
}

QCoro::Task<std::optional<QStringList>> PresentedRoutingSheets::apps(QList<InstalledApp> apps, QStringList excluded)
{
    QObject* controller = m_state ? m_state->controllerObject() : nullptr;
    QUrl content = sheetUrl(QStringLiteral("AppPickerSheet.qml"));
    QVariantMap properties = appSheetProperties(apps, excluded, controller);
    const auto value = co_await presentOn(m_state, std::move(content), std::move(properties));
    // Only a missing value gives none. An empty list is passed on, and addAppsTask() treats it
    // like a dismissal.
    if (!value)
        co_return std::nullopt;
    co_return value->toStringList();
}

void PresentedRoutingSheets::toast(const QString& message)
{
    // With no state or no engine the message is dropped silently.
    if (QQmlEngine* engine = m_state ? qmlEngine(m_state) : nullptr)
        ToastHost::of(*engine)->show(message);
}

void RouteServerPickerState::setControllerObject(QObject* controller)
{
    m_controller = qobject_cast<AppController*>(controller);
    Q_EMIT changed();
}

void RouteServerPickerState::setQuery(const QString& query)
{
    // An unchanged query emits nothing, which spares a rebuild of the rows.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

QVariantList RouteServerPickerState::rows() const
{
    QVariantList rows;
    if (!m_controller)
        return rows;
    for (const Location& location : routeServerChoices(*m_controller, m_query))
        rows.append(QVariantMap { { QStringLiteral("name"), location.name() },
            { QStringLiteral("displayName"), locationDisplayName(location) },
            { QStringLiteral("countryCode"),
                locationCountryCode(location, m_controller->exitCountries()).value_or(QString()) },
            { QStringLiteral("protocol"), locationProtocolLabel(location) } });
    return rows;
}

bool RouteServerPickerState::noServers() const
{
    // The query plays no part here, so an empty server list can be told from a search without
    // matches.
    return !m_controller || (m_controller->locations().isEmpty() && m_controller->proxyLocations().isEmpty());
}

QVariantList AppPickerSheetState::appsValue() const
{
    QVariantList list;
    for (const InstalledApp& app : m_apps)
        list.append(appMap(app));
    return list;
}

void AppPickerSheetState::setAppsValue(const QVariantList& apps)
{
    QList<InstalledApp> list;
    for (const QVariant& value : apps) {
        const QVariantMap map = value.toMap();
        // Filled by position: package, label, system flag. A missing key gives an empty text or
        // false.
        list.append({ map.value(QStringLiteral("package")).toString(), map.value(QStringLiteral("label")).toString(),
            map.value(QStringLiteral("system")).toBool() });
    }
    setApps(list);
}

void AppPickerSheetState::setApps(QList<InstalledApp> apps)
{
    m_apps = std::move(apps);
    Q_EMIT changed();
}

void AppPickerSheetState::setExcluded(const QStringList& excluded)
{
    m_excluded = excluded;
    Q_EMIT changed();
}

void AppPickerSheetState::setQuery(const QString& query)
{
    m_query = query;
    Q_EMIT changed();
}

void AppPickerSheetState::setShowSystem(bool show)
{
    m_showSystem = show;
    Q_EMIT changed();
}

QVariantList AppPickerSheetState::rows() const
{
    QVariantList rows;
    for (const InstalledApp& app : offeredApps(m_apps, m_excluded, m_query, m_showSystem))
        rows.append(appMap(app));
    return rows;
}

QString AppPickerSheetState::buttonText() const
{
    if (m_chosen.isEmpty())
        return QStringLiteral("Выбери приложения");
    // Counts all chosen applications, including those that the current query or the system filter
    // hides.
    return QStringLiteral("Добавить (") + QString::number(m_chosen.size()) + u')';
}

void AppPickerSheetState::setChosen(const QString& package, bool on)
{
    // Removing first keeps a package from being listed twice when it is switched on again.
    m_chosen.removeAll(package);
    if (on)
        m_chosen.append(package);
    Q_EMIT changed();
}

AppIconCache* AppIconCache::of(QQmlEngine& engine)
{
    // The singleton is looked up by module and type name, so both must match the QML registration.
    // refresh() allows for a null result.
    return engine.singletonInstance<AppIconCache*>(qmlTypeId("Vorn.Settings", 1, 0, "AppIconCache"));
}

// Does not wait for the host: the result is the cached image, or a null one while a fetch runs or
// after it has failed. iconReady tells when to ask again.
QImage AppIconCache::icon(const QString& package, AppController* controller)
{
    if (const auto it = m_icons.constFind(package); it != m_icons.constEnd())
        return *it;
    // Each package is requested at most once, however many items show it, and a failed request is
    // not repeated. It is marked only when a host exists, so a call made too early does not use up
    // the request.
    if (!m_asked.contains(package) && controller && controller->vpn() && controller->vpn()->host()) {
        m_asked.insert(package);
        fireAndForget(fetch(package, controller->vpn()->host()->methodChannel(QStringLiteral("vorn/vpn"))),
            QStringLiteral("Routing"), QStringLiteral("application icon"));
    }
    return {};
}

QCoro::Task<> AppIconCache::fetch(QString package, QPointer<MethodChannel> channel)
{
    // The cache may be destroyed during the wait, so self is tested before any member is used.
    QPointer self(this);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await fetchAppIcon(channel, package);
    } catch (const std::exception&) {
        // The placeholder stays.
    }
    if (!self || !bytes)
        co_return;
    // Bytes that cannot be decoded give a null image; it is not stored, and no signal is sent.
    const QImage image = QImage::fromData(*bytes);
    if (image.isNull())
        co_return;
    // Stored before the signal, because listeners call icon() straight from it and have to find
    // the image.
    m_icons.insert(package, image);
    Q_EMIT iconReady(package);
}

AppIconItem::AppIconItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AppIconItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, width(), height());
    QPainterPath shape;
    shape.addRoundedRect(area, m_radius, m_radius);
    if (m_image.isNull()) {
        painter->fillPath(shape, m_placeholder);
        return;
    }
    // The image is stretched over the whole item and cut to the rounded shape; its aspect ratio is
    // not kept.
    painter->setClipPath(shape);
    painter->drawImage(area, m_image);
}

void AppIconItem::refresh()
{
    QQmlEngine* engine = qmlEngine(this);
    if (!engine || m_package.isEmpty())
        return;
    AppIconCache* cache = AppIconCache::of(*engine);
    if (!cache)
        return;
    // Connected once, and before icon() is called, so the answer cannot be missed. The name is
    // compared when the signal arrives, so an item that has since moved to another package ignores
    // the old answer.
    if (!m_ready)
        m_ready = connect(cache, &AppIconCache::iconReady, this, [this](const QString& package) {
            if (package == m_package)
                refresh();
        });
    // May be null at first, and paint() then fills the shape with the placeholder colour.
    m_image = cache->icon(m_package, m_controller);
    update();
}

void AppIconItem::setPackage(const QString& package)
{
    if (package == m_package)
        return;
    m_package = package;
    refresh();
    Q_EMIT changed();
}

void AppIconItem::setControllerObject(QObject* controller)
{
    m_controller = qobject_cast<AppController*>(controller);
    // A package set before the controller could not be requested yet; this call makes up for it.
    refresh();
    Q_EMIT changed();
}

void AppIconItem::setPlaceholder(const QColor& color)
{
    m_placeholder = color;
    update();
    Q_EMIT changed();
}

void AppIconItem::setRadius(double radius)
{
    m_radius = radius;
    // The radius is used only in paint(), so a repaint is enough and no icon is looked up.
    update();
    Q_EMIT changed();
}

} // namespace vorn
