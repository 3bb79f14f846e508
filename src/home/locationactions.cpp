/*
 * Builds the action sheet of one location, shows it and carries out the chosen row.
 * showLocationActions fills a model with a snapshot of texts and rows, waits for the sheet and
 * then branches on the action word that comes back, so the words in locationActionRows and in
 * those branches must match. Controller tasks are started detached, the editors are pushed as
 * pages, and the measurement screens are called through a QML singleton. A sheet can stay open for
 * any length of time, so the context and the controller are held in guarded pointers and tested
 * again after the wait.
 */
#include "home/locationactions.h"

#include "base/detached.h"
#include "base/locations.h"
#include "look/locationdisplay.h"
#include "look/sheetpresenter.h"
#include "measure/screens/speedtesthistory.h"
#include "store/settingsstore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vorn {

namespace {

const QUrl kSheetUrl(QStringLiteral("qrc:/qt/qml/Vorn/Home/LocationActionsSheet.qml"));
const QUrl kRenameUrl(QStringLiteral("qrc:/qt/qml/Vorn/Home/RenameDialog.qml"));
const QUrl kConfigUrl(QStringLiteral("qrc:/qt/qml/Vorn/Home/ServerConfigScreen.qml"));
const QUrl kChainBuilderUrl(QStringLiteral("qrc:/qt/qml/Vorn/Home/ChainBuilderScreen.qml"));
constexpr double kOuterCorner = 24;
constexpr double kInnerCorner = 6;

// The icon is a single UTF-16 unit, so a glyph above U+FFFF does not fit. The danger flag and the
// corners keep their defaults here; locationActionRows sets them once the list is complete.
LocationActionRow row(const char* action, const QString& title, const QString& subtitle, char16_t icon, int group)
{
    LocationActionRow r;
    r.action = QString::fromLatin1(action);
    r.title = title;
    r.subtitle = subtitle;
    r.icon = QString(QChar(icon));
    r.group = group;
    return r;
}

// The measurement screens are reached through their QML singleton: a screen
// folder does not include another's QML types.
void openMeasureScreen(QQuickItem* context, const char* method, AppController* controller, const QString& name)
{
    QQmlEngine* engine = qmlEngine(context);
    // The id is negative when the QML type is not registered; the action then does nothing.
    const int type = qmlTypeId("Vorn.Measure", 1, 0, "MeasureScreens");
    if (!engine || type < 0)
        return;
    // The method and its argument types are matched at run time. A changed signature on the QML
    // singleton still compiles here and fails only when the row is chosen.
    QMetaObject::invokeMethod(engine->singletonInstance<QObject*>(type), method, Q_ARG(QQuickItem*, context),
        Q_ARG(vorn::AppController*, controller), Q_ARG(QString, name));
}

void pushOnStack(QQmlEngine& engine, QQuickItem* stack, const QUrl& page, const QVariantMap& properties)
{
    // StackView.push takes JavaScript arguments only.
    QJSValue push = engine.evaluate(QStringLiteral("(function (stack, url, properties) { stack.push(url, properties) })"));
    push.call({ engine.toScriptValue(stack), QJSValue(page.toString()), engine.toScriptValue(properties) });
}

// Pushes a page on the shell's navigator that holds the context item; a
// phone has none and takes it on its page stack.
void pushPage(QQuickItem* context, const QUrl& page, const QVariantMap& properties, const QString& title)
{
    // Without a context there is no engine, and both the walk and the fallback below are skipped.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    for (QQuickItem* item = context; engine && item; item = item->parentItem()) {
        // The navigator is recognised by its method alone: a QML function with three untyped
        // parameters has this signature. The walk starts at the context itself and the nearest
        // match wins.
        if (item->metaObject()->indexOfMethod("openPage(QVariant,QVariant,QVariant)") >= 0) {
            // Owned by the navigator, so the component outlives this call and goes when the
            // navigator goes.
            auto* component = new QQmlComponent(engine, page, item);
            QMetaObject::invokeMethod(item, "openPage", Q_ARG(QVariant, QVariant::fromValue(component)),
                Q_ARG(QVariant, properties), Q_ARG(QVariant, title));
            return;
        }
    }
    if (QQuickItem* stack = engine ? pageStackOf(*engine, context) : nullptr)
        pushOnStack(*engine, stack, page, properties);
}

void fire(QCoro::Task<> task, const char* what)
{
    fireAndForget(std::move(task), QStringLiteral("Locations"), QString::fromLatin1(what));
}

} // namespace

// The chain test comes first, so a location that passes both tests counts as a chain.
LocationKind locationKind(const Location& location)
{
    if (location.isChain())
        return LocationKind::chain;
    return location.isUserProxy() ? LocationKind::userProxy : LocationKind::subscription;
}

// Rows must be added group by group, because the corner pass at the end compares direct neighbours
// only. A subscription location gets 4 + 2 + 1 rows, a user proxy 3 + 2 + 1 and a chain 3 + 1 + 1.
QList<LocationActionRow> locationActionRows(
    const Location& location, bool pinned, bool overridden, const std::optional<QString>& speed)
{
    const LocationKind kind = locationKind(location);
    QList<LocationActionRow> rows;
    rows << row("ping", QStringLiteral("Пропинговать сервер"), {}, 0xEBCA, 0);
    rows << row("services", QStringLiteral("Где работают сервисы"),
        QStringLiteral("YouTube, Gemini, ChatGPT, Claude и другие"), 0xF0C5, 0);
    rows << row("speed", QStringLiteral("Скорость"), speed.value_or(QString()), 0xE9E4, 0);
    if (kind == LocationKind::subscription)
        rows << row("pin", pinned ? QStringLiteral("Открепить сервер") : QStringLiteral("Закрепить сервер"), {},
            pinned ? 0xE6F9 : 0xF027, 0);
    if (kind == LocationKind::chain) {
        rows << row("chain", QStringLiteral("Изменить цепочку"), QStringLiteral("Вход и выход"), 0xEACD, 1);
    } else {
        rows << row("rename", QStringLiteral("Переименовать"), {}, 0xE9A2, 1);
        if (kind == LocationKind::subscription)
            rows << row("config", QStringLiteral("Конфигурация"),
                overridden ? QStringLiteral("Изменена вами") : QStringLiteral("Изменить или скопировать"), 0xEAD3, 1);
        else
            rows << row("copy", QStringLiteral("Скопировать ссылку"), {}, 0xE14D, 1);
    }
    LocationActionRow remove;
    // There is no default branch, which lets the compiler warn when a new kind has no delete row.
    switch (kind) {
    case LocationKind::chain:
        remove = row("delete", QStringLiteral("Удалить цепочку"), {}, 0xE92E, 2);
        break;
    case LocationKind::subscription:
        remove = row("delete", QStringLiteral("Удалить сервер"), QStringLiteral("Вернётся при обновлении подписки"),
            0xE92E, 2);
        break;
    case LocationKind::userProxy:
        remove = row("delete", QStringLiteral("Удалить прокси"), {}, 0xE92E, 2);
        break;
    }
    remove.danger = true;
    rows << remove;
    for (int i = 0; i < rows.size(); ++i) {
        // The tests for the first and last index come first and keep the neighbour lookups inside
        // the list. For a subscription's seven rows, row 0 gets 24 above and 6 below, row 3 gets 6
        // above and 24 below, and row 6, alone in its group, gets 24 on both.
        const bool first = i == 0 || rows[i - 1].group != rows[i].group;
        const bool last = i + 1 == rows.size() || rows[i + 1].group != rows[i].group;
        rows[i].topRadius = first ? kOuterCorner : kInnerCorner;
        rows[i].bottomRadius = last ? kOuterCorner : kInnerCorner;
    }
    return rows;
}

// Joining a list leaves no stray separator when one part is missing; with both missing the line is
// empty.
QString locationActionHeader(const QString& protocolLabel, std::optional<int> ping)
{
    QStringList parts;
    if (!protocolLabel.isEmpty())
        parts << protocolLabel;
    if (ping)
        parts << formatLatencyMs(*ping);
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> speedSubtitle(const QList<SpeedTestRecord>& history, const QString& name)
{
    for (const SpeedTestRecord& record : history) {
        if (record.serverId != name)
            continue;
        if (!record.down)
            return std::nullopt;
        return QStringLiteral("Последний замер: ") + formatSpeedMbps(*record.down);
    }
    return std::nullopt;
}

bool hasConfigOverride(const AppController& controller, const Location& location)
{
    return controller.settings().configOverrides().contains(location.name());
}

QCoro::Task<> hideLocation(AppController& controller, Location location)
{
    // The order matters: the hidden name is stored before the visible list is built again, the
    // chains are rebuilt from the new list, and listeners are told last, when locations and chains
    // agree.
    QStringList hidden = controller.settings().hidden();
    hidden << location.name();
    controller.settings().setHidden(hidden);
    controller.setLocations(controller.buildVisibleLocations(controller.storedSubscriptionLocations()));
    // A chain through the hidden location goes with it, not at some later rebuild.
    controller.rebuildChains();
    controller.notify();
    // Makes the function a coroutine, so it can be started like the controller's tasks. Nothing is
    // awaited above, so the controller reference is not used after a suspension; an added co_await
    // would need a guarded pointer instead.
    co_return;
}

// Every value is taken once, here, and the properties are constant: a ping that ends while the
// sheet is open does not change it.
LocationActionsModel::LocationActionsModel(const AppController& controller, const Location& location, QObject* parent)
    : QObject(parent)
    , m_name(location.name())
    , m_displayName(locationDisplayName(location))
    , m_countryCode(locationCountryCode(location, controller.exitCountries()).value_or(QString()))
{
    // A location never measured and one whose measurement gave no latency both yield an empty
    // value, and the header then shows the protocol alone.
    const std::optional<int> ping = controller.pings().value(location.name());
    m_headerLine = locationActionHeader(locationProtocolLabel(location), ping);
    // Without a store the history is empty, which leaves the speed row without a subtitle.
    const QList<SpeedTestRecord> history
        = controller.settings().store() ? loadSpeedTestHistory(*controller.settings().store()) : QList<SpeedTestRecord>();
    m_rows = locationActionRows(
        location, controller.isPinned(location), hasConfigOverride(controller, location), speedSubtitle(history, m_name));
}

QVariantList LocationActionsModel::rows() const
{
    QVariantList list;
    for (const LocationActionRow& r : m_rows)
        list << QVariantMap { { "action", r.action }, { "title", r.title }, { "subtitle", r.subtitle },
            { "icon", r.icon }, { "danger", r.danger }, { "group", r.group }, { "topRadius", r.topRadius },
            { "bottomRadius", r.bottomRadius } };
    return list;
}

// The location is taken by value because the coroutine outlives the caller's copy: HomeActions
// passes one from a local that is gone while the sheet is still open.
QCoro::Task<> showLocationActions(QQuickItem* context, AppController* controller, Location location)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !controller)
        co_return;
    QPointer<QQuickItem> screen(context);
    QPointer<AppController> guard(controller);
    auto* model = new LocationActionsModel(*controller, location);
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(model));
    QPointer<SheetPresenter> presenter(SheetPresenter::of(*engine));
    // From here the presenter owns the model, so the model is freed even if the presenter is
    // destroyed while the sheet is open.
    model->setParent(presenter);
    const auto choice = co_await presenter->present(context, kSheetUrl, properties);
    // A presenter that is gone has already deleted the model, its child, and the pointer must not
    // be touched. Otherwise the model is released here, through the event loop, rather than kept
    // until the presenter ends.
    if (presenter)
        model->deleteLater();
    // No choice means the sheet was dismissed. The screen or the controller may also have been
    // destroyed during the wait.
    if (!choice || !screen || !guard)
        co_return;
    // The sheet has closed; the action runs on the screen below it.
    const QString action = choice->toString();
    if (action == u"ping") {
        fire(guard->pingLocation(location), "ping one");
    } else if (action == u"services") {
        openMeasureScreen(screen, "openServicesCheck", guard, location.name());
    } else if (action == u"speed") {
        openMeasureScreen(screen, "openSpeedTest", guard, location.name());
    } else if (action == u"pin") {
        fire(guard->togglePinned(location), "pin");
    } else if (action == u"chain") {
        openChainBuilder(screen, guard, location);
    } else if (action == u"rename") {
        fire(renameLocation(screen, guard, location), "rename");
    } else if (action == u"config") {
        openServerConfig(screen, guard, location);
    } else if (action == u"copy") {
        // A location without a link leaves the clipboard as it was.
        if (location.proxyLink())
            QGuiApplication::clipboard()->setText(*location.proxyLink());
    } else if (action == u"delete") {
        // Delete differs by kind: chains and user proxies are removed by the controller, while a
        // subscription location is only added to the hidden names.
        switch (locationKind(location)) {
        case LocationKind::chain:
            fire(guard->removeChain(location), "remove chain");
            break;
        case LocationKind::subscription:
            fire(hideLocation(*guard, location), "hide location");
            break;
        case LocationKind::userProxy:
            fire(guard->removeProxy(location), "remove proxy");
            break;
        }
    }
}

QCoro::Task<std::optional<QString>> showRenameDialog(QQuickItem* context, Location location)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return std::nullopt;
    QVariantMap properties;
    properties.insert(QStringLiteral("initialText"), locationDisplayName(location));
    properties.insert(QStringLiteral("hint"),
        location.isUserProxy() ? QStringLiteral("Пусто — адрес прокси") : QStringLiteral("Пусто — как в подписке"));
    const auto result = co_await SheetPresenter::of(*engine)->present(context, kRenameUrl, properties, SheetKind::dialog);
    // Cancelling gives no value, while confirming an empty field gives an empty string. Callers
    // have to keep the two apart, since the hint offers the empty text as a choice of its own.
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

QCoro::Task<> renameLocation(QQuickItem* context, AppController* controller, Location location)
{
    QPointer<AppController> guard(controller);
    const auto text = co_await showRenameDialog(context, location);
    // Tests whether there is an answer, not whether it has text: an empty string still reaches
    // setAlias.
    if (text && guard)
        co_await guard->setAlias(std::move(location), *text);
}

void openServerConfig(QQuickItem* context, AppController* controller, const Location& location)
{
    pushPage(context, kConfigUrl,
        { { QStringLiteral("controller"), QVariant::fromValue(controller) },
            { QStringLiteral("locationName"), location.name() } },
        QStringLiteral("Конфигурация"));
}

// With no location to edit, editingName is empty. The page goes to the nearest ancestor that has
// pushRoute, and to the page stack only when there is none.
void openChainBuilder(QQuickItem* context, AppController* controller, const std::optional<Location>& editing)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !controller)
        return;
    QVariantMap properties { { QStringLiteral("controller"), QVariant::fromValue(controller) },
        { QStringLiteral("editingName"), editing ? editing->name() : QString() } };
    // The desktop window pushes it as a page of its own: it has its own
    // title band and back button.
    for (QQuickItem* item = context; item; item = item->parentItem()) {
        if (item->metaObject()->indexOfMethod("pushRoute(QVariant)") >= 0) {
            // The route carries only a pointer to the component, so the item that receives it is
            // made its owner.
            auto* component = new QQmlComponent(engine, kChainBuilderUrl, item);
            const QVariantMap route { { QStringLiteral("component"), QVariant::fromValue<QObject*>(component) },
                { QStringLiteral("bare"), true }, { QStringLiteral("kind"), QStringLiteral("page") },
                { QStringLiteral("title"), QStringLiteral("Цепочка серверов") },
                { QStringLiteral("properties"), properties } };
            QMetaObject::invokeMethod(item, "pushRoute", Q_ARG(QVariant, route));
            return;
        }
    }
    if (QQuickItem* stack = pageStackOf(*engine, context))
        pushOnStack(*engine, stack, kChainBuilderUrl, properties);
}

} // namespace vorn
