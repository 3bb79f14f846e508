#include "home/chainbuilder.h"

#include "config/assembly.h"
#include "base/detached.h"
#include "base/locations.h"
#include "home/chaindiagram.h"
#include "look/locationdisplay.h"
#include "look/sheetpresenter.h"
#include "platform/clock.h"

#include <QQmlEngine>

#include <algorithm>

namespace vorn {

namespace {

const QUrl kPickerUrl(QStringLiteral("qrc:/qt/qml/Vorn/Home/ChainServerPicker.qml"));
const QString kTag = QStringLiteral("Chain");

} // namespace

// Ordinary locations come before the user's proxies, and the pickers keep this order.
QList<Location> chainEligibleServers(const AppController& controller)
{
    QList<Location> servers;
    for (const QList<Location>* list : { &controller.locations(), &controller.proxyLocations() })
        for (const Location& location : *list)
            if (location.isChainable())
                servers << location;
    return servers;
}

// Servers are told apart by name, so the one chosen for the other end is left out and a chain
// cannot join a server to itself. The exit has a stricter rule than the entry: with A as the entry
// and B failing canChain, the exit picker offers neither, though B may still be an entry.
QList<Location> chainPickerServers(const QList<Location>& servers, bool isEntry, const std::optional<Location>& other)
{
    QList<Location> offered;
    for (const Location& location : servers) {
        if (other && location.name() == other->name())
            continue;
        if (!isEntry && !location.canChain())
            continue;
        offered << location;
    }
    return offered;
}

ChainPickerTexts chainPickerTexts(bool isEntry)
{
    if (isEntry)
        return { QStringLiteral("Сервер входа"), QStringLiteral("К нему подключается телефон. Лучше ближе к тебе.") };
    return { QStringLiteral("Сервер выхода"),
        QStringLiteral("Отсюда трафик выходит в интернет — эту страну и увидят сайты.") };
}

QString createChainButtonKey(bool ready, bool busy)
{
    // Busy wins over ready, since both ends are still chosen while the chain is being saved.
    if (busy)
        return QStringLiteral("busy");
    return ready ? QStringLiteral("ready") : QStringLiteral("idle");
}

EntranceInterval chainEntranceInterval(int index)
{
    // Each item starts 0.1 after the one before and runs for 0.5, within a whole of 1.0: index 3
    // gives 0.3 to 0.8. From index 6 on the start stays at 0.6 and the end is cut to 1.0, so a
    // long list finishes together. A negative index counts as 0.
    const double start = std::min(0.1 * std::max(index, 0), 0.6);
    return { start, std::min(start + 0.5, 1.0) };
}

std::chrono::milliseconds chainPickerTileDuration(int index)
{
    // Later tiles take longer, up to a cap: index 0 gives 320 ms, index 4 gives 500 ms, and index
    // 10 or more gives 770 ms.
    return std::chrono::milliseconds(320 + 45 * std::clamp(index, 0, 10));
}

ChainBuilderState::ChainBuilderState(QObject* parent)
    : QObject(parent)
    , m_chains(new PickerSectionModel(this))
{
}

// The chain to change is handed in directly, so its lookup is marked as done. Otherwise a later
// setController would run resolveEditing and reset the ends set here.
ChainBuilderState::ChainBuilderState(AppController& controller, std::optional<Location> editing, QObject* parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_editingResolved(true)
    , m_editing(std::move(editing))
    , m_chains(new PickerSectionModel(this))
{
    if (m_editing) {
        m_editingName = m_editing->name();
        if (m_editing->chain()) {
            m_entry = controller.findLocation(m_editing->chain()->entry);
            m_exit = controller.findLocation(m_editing->chain()->exit);
        }
    }
    listen();
}

void ChainBuilderState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // The new controller is stored first because listen and resolveEditing both read it. Once the
    // chain to change has been resolved, a change of controller leaves the chosen ends alone.
    m_controller = controller;
    listen();
    resolveEditing();
    Q_EMIT controllerChanged();
    Q_EMIT changed();
}

void ChainBuilderState::setEditingName(const QString& name)
{
    if (m_editingName == name)
        return;
    m_editingName = name;
    m_editingResolved = false;
    resolveEditing();
    Q_EMIT controllerChanged();
    Q_EMIT changed();
}

// The chain to change is looked up once both the controller and its name
// are known; its ends start from the pair, each none when it has gone.
void ChainBuilderState::resolveEditing()
{
    if (m_editingResolved || !m_controller)
        return;
    m_editingResolved = true;
    m_editing.reset();
    m_entry.reset();
    m_exit.reset();
    // An empty name means that a new chain is being built; the lookup is finished and both ends
    // stay empty.
    if (m_editingName.isEmpty())
        return;
    for (const Location& chain : m_controller->chainLocations())
        if (chain.name() == m_editingName)
            m_editing = chain;
    if (m_editing && m_editing->chain()) {
        m_entry = m_controller->findLocation(m_editing->chain()->entry);
        m_exit = m_controller->findLocation(m_editing->chain()->exit);
    }
}

void ChainBuilderState::listen()
{
    // The former connection is cut by its handle, so an earlier controller no longer refreshes the
    // rows and one controller is not listened to twice.
    QObject::disconnect(m_listener);
    if (m_controller)
        m_listener = connect(m_controller, &AppController::changed, this, [this] {
            refreshChains();
            Q_EMIT changed();
        });
    refreshChains();
}

void ChainBuilderState::refreshChains()
{
    // The controller lists the new chain before its save returns: the rows
    // wait for the name to keep out while its success plays.
    if (m_saving && !m_animating)
        return;
    QList<PickerSectionModel::Row> rows;
    const QMap<QString, QString> countries = m_controller ? m_controller->exitCountries() : QMap<QString, QString>();
    for (const Location& chain : visibleChains()) {
        PickerSectionModel::Row row;
        row.name = chain.name();
        row.displayName = locationRowTitle(chain);
        row.country = locationCountryCode(chain, countries).value_or(QString());
        row.protocol = locationProtocolLabel(chain);
        rows << row;
    }
    m_chains->apply(std::move(rows));
}

void ChainBuilderState::setEnd(bool isEntry, std::optional<Location> location)
{
    // The ends stay fixed while the success plays, so the screen keeps showing the pair that was
    // saved.
    if (m_successRunning)
        return;
    (isEntry ? m_entry : m_exit) = std::move(location);
    Q_EMIT changed();
}

QVariant ChainBuilderState::endValue(const std::optional<Location>& location) const
{
    const QMap<QString, QString> countries = m_controller ? m_controller->exitCountries() : QMap<QString, QString>();
    const QVariant diagramEnd = chainDiagramEnd(location, countries);
    if (!location)
        return diagramEnd;
    // The diagram's fields and what the step cards show besides.
    QVariantMap end = diagramEnd.toMap();
    end.insert(QStringLiteral("endName"), chainEndName(*location));
    end.insert(QStringLiteral("protocolLabel"), locationProtocolLabel(*location));
    return end;
}

bool ChainBuilderState::enoughServers() const
{
    return m_controller && chainEligibleServers(*m_controller).size() >= 2;
}

QStringList ChainBuilderState::deletingNames() const
{
    // The set has no stable order, so the names are sorted to give the same list for the same
    // content.
    QStringList names(m_deleting.cbegin(), m_deleting.cend());
    names.sort();
    return names;
}

QList<Location> ChainBuilderState::visibleChains() const
{
    QList<Location> chains;
    if (m_controller)
        for (const Location& chain : m_controller->chainLocations())
            if (chain.name() != m_animating)
                chains << chain;
    return chains;
}

QVariantMap ChainBuilderState::entranceOf(int index) const
{
    const EntranceInterval interval = chainEntranceInterval(index);
    return { { QStringLiteral("start"), interval.start }, { QStringLiteral("end"), interval.end } };
}

QCoro::Task<> ChainBuilderState::pickEnd(bool isEntry, QQuickItem* context)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    // One picker at a time: the tap that answers a sheet can also reach
    // the step card under it.
    if (m_successRunning || m_picking || !m_controller || !engine)
        co_return;
    haptic(HapticKind::selectionClick);
    // These refer to the members themselves, not to copies, and are used only before the sheet
    // opens. After the wait the ends are read afresh.
    const std::optional<Location>& other = isEntry ? m_exit : m_entry;
    const std::optional<Location>& current = isEntry ? m_entry : m_exit;
    const QMap<QString, QString> countries = m_controller->exitCountries();
    QList<PickerSectionModel::Row> rows;
    for (const Location& server : chainPickerServers(chainEligibleServers(*m_controller), isEntry, other)) {
        PickerSectionModel::Row row;
        row.name = server.name();
        row.displayName = chainEndName(server);
        row.country = locationCountryCode(server, countries).value_or(QString());
        row.protocol = locationProtocolLabel(server);
        row.selected = current && current->name() == server.name();
        rows << row;
    }
    QPointer<SheetPresenter> presenter(SheetPresenter::of(*engine));
    // The presenter is the parent of the row model, so the model goes with it if the engine is
    // torn down while the sheet is open. That is why the later cleanup runs only if the presenter
    // still exists.
    auto* servers = new PickerSectionModel(presenter);
    servers->apply(std::move(rows));
    const ChainPickerTexts texts = chainPickerTexts(isEntry);
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), texts.title);
    properties.insert(QStringLiteral("subtitle"), texts.subtitle);
    properties.insert(QStringLiteral("servers"), QVariant::fromValue<QObject*>(servers));
    properties.insert(QStringLiteral("selected"), current ? current->name() : QString());
    properties.insert(QStringLiteral("builder"), QVariant::fromValue<QObject*>(this));
    QPointer self(this);
    m_picking = true;
    const auto choice = co_await presenter->present(context, kPickerUrl, properties);
    if (presenter)
        servers->deleteLater();
    if (!self)
        co_return;
    m_picking = false;
    // No choice means that the sheet was closed without an answer, and the end stays as it was.
    if (!choice || !m_controller)
        co_return;
    // Only the name comes back from the sheet. If no server of that name qualifies any longer, the
    // loop ends without a match and nothing changes.
    const QString name = choice->toString();
    // The list may have changed while the sheet was open: the answer is
    // looked up again among the servers that may be this end now.
    for (const Location& server :
        chainPickerServers(chainEligibleServers(*m_controller), isEntry, isEntry ? m_exit : m_entry))
        if (server.name() == name) {
            haptic(HapticKind::mediumImpact);
            setEnd(isEntry, server);
            co_return;
        }
}

QCoro::Task<> ChainBuilderState::saveChain()
{
    if (!m_entry || !m_exit || m_saving || !m_controller)
        co_return;
    haptic(HapticKind::mediumImpact);
    // Set before the first wait, so a second tap is turned away by the check above and
    // refreshChains holds the rows still until the name of the saved chain is known.
    m_saving = true;
    Q_EMIT changed();
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    Clock* clock = controller->clock();
    try {
        // Two statements: g++ 12 miscompiles co_await inside a conditional expression.
        Location created;
        if (m_editing)
            created = co_await controller->changeChain(*m_editing, *m_entry, *m_exit);
        else
            created = co_await controller->saveChain(*m_entry, *m_exit);
        if (!self)
            co_return;
        // The name has to be set before refreshChains runs: with it the rows are rebuilt again,
        // and visibleChains leaves this one chain out until the success has played.
        m_animating = created.name();
        m_successRunning = true;
        refreshChains();
        Q_EMIT changed();
        // The haptics run detached beside the pause, so their steps do not lengthen the success
        // animation.
        fireAndForget(playSuccessHaptics(), kTag, QStringLiteral("chain haptics"));
        co_await clock->sleep(kSuccessDuration);
        if (!self)
            co_return;
        m_successRunning = false;
        if (m_editing) {
            toast(QStringLiteral("Цепочка изменена"), SnackTone::success);
            Q_EMIT closeRequested();
            if (m_seams.close)
                m_seams.close();
            // The close handler may have taken this object with it, so the state is reset only if
            // it is still alive.
            if (self) {
                // Still shown (no page to pop): the changed chain is listed again.
                m_saving = false;
                m_animating.reset();
                refreshChains();
                Q_EMIT changed();
            }
            co_return;
        }
        toast(QStringLiteral("Цепочка готова — она в списке серверов"), SnackTone::success);
        // The new chain is marked for highlighting and the ends are emptied for the next one. Both
        // the animated name and the saving flag are cleared before refreshChains: the first would
        // keep the row hidden, and the second alone would stop the refresh.
        m_highlighted = created.name();
        m_animating.reset();
        m_entry.reset();
        m_exit.reset();
        m_saving = false;
        refreshChains();
        Q_EMIT changed();
    } catch (...) {
        if (!self)
            co_return;
        // The chosen ends are left in place after a failure, so the save can be tried again with
        // the same pair.
        m_successRunning = false;
        m_animating.reset();
        toast(QStringLiteral("Не удалось сохранить цепочку"), SnackTone::error);
        m_saving = false;
        refreshChains();
        Q_EMIT changed();
    }
}

// Gives four pulses over three steps: one click at once, then a click, a click and a medium
// impact, each after a pause of kHapticStep. It stops quietly if the builder goes in between.
QCoro::Task<> ChainBuilderState::playSuccessHaptics()
{
    QPointer self(this);
    Clock* clock = m_controller ? m_controller->clock() : nullptr;
    haptic(HapticKind::selectionClick);
    for (HapticKind kind : { HapticKind::selectionClick, HapticKind::selectionClick, HapticKind::mediumImpact }) {
        if (!clock)
            co_return;
        co_await clock->sleep(kHapticStep);
        if (!self)
            co_return;
        haptic(kind);
    }
}

// The chain is taken by value because startDelete passes an element of the controller's list,
// which may change during the wait.
QCoro::Task<> ChainBuilderState::deleteChain(Location chain)
{
    if (!m_controller)
        co_return;
    haptic(HapticKind::selectionClick);
    const QString name = chain.name();
    m_deleting.insert(name);
    Q_EMIT changed();
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    bool removed = false;
    try {
        // The name is already in the deleting set during this pause, so the item can collapse on
        // screen before the controller drops the chain.
        co_await controller->clock()->sleep(kDeleteDelay);
        if (controller) {
            co_await controller->removeChain(std::move(chain));
            // Set only after the controller's call has returned. A controller that went away
            // during the pause therefore leads to the error toast, just as an exception does.
            removed = true;
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    // The name always leaves the set, so a failed removal does not leave the
    // item collapsed for good.
    m_deleting.remove(name);
    Q_EMIT changed();
    if (removed)
        toast(QStringLiteral("Цепочка удалена"), std::nullopt);
    else
        toast(QStringLiteral("Не удалось удалить цепочку"), SnackTone::error);
}

void ChainBuilderState::startPickEnd(bool isEntry, QQuickItem* context)
{
    fireAndForget(pickEnd(isEntry, context), kTag, QStringLiteral("pick chain end"));
}

void ChainBuilderState::startSave()
{
    fireAndForget(saveChain(), kTag, QStringLiteral("save chain"));
}

void ChainBuilderState::startDelete(const QString& name)
{
    // A name already being deleted is turned away, so repeated taps start one removal. QCoro tasks
    // begin running at once, so deleteChain has put the name in the set before startDelete
    // returns.
    if (!m_controller || m_deleting.contains(name))
        return;
    for (const Location& chain : m_controller->chainLocations())
        if (chain.name() == name) {
            fireAndForget(deleteChain(chain), kTag, QStringLiteral("delete chain"));
            return;
        }
}

void ChainBuilderState::haptic(HapticKind kind)
{
    // A handler set in the seams replaces the engine's haptics altogether. Without either a
    // handler or a QML engine for this object, the call does nothing.
    if (m_seams.haptic) {
        m_seams.haptic(kind);
        return;
    }
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return;
    // Only the medium impact maps to the confirming pulse; the other kinds are played as a tap.
    if (kind == HapticKind::mediumImpact)
        Haptics::of(*engine)->hapticConfirm();
    else
        Haptics::of(*engine)->hapticTap();
}

void ChainBuilderState::toast(const QString& text, std::optional<SnackTone> tone)
{
    // Works like haptic: the seam comes first, then the engine's toast host, and without both the
    // text is dropped. An empty tone is passed on as it is, as after a successful deletion.
    if (m_seams.toast) {
        m_seams.toast(text, tone);
        return;
    }
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->show(text, tone);
}

} // namespace vorn
