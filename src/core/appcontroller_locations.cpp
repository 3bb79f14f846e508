// The locations model on the controller: the visible subscription list,
// selection, pins, aliases, configuration overrides and the chains store.
#include "config/assembly.h"
#include "config/chain.h"
#include "config/localendpoint.h"
#include "config/routingconfig.h"
#include "core/appcontroller.h"
#include "store/applog.h"
#include "base/locations.h"
#include "store/settingsstore.h"
#include "platform/platformflags.h"

#include <QPointer>
#include <QSet>

namespace vorn {

namespace {

const QString kNoChain = QStringLiteral("эти локации не встают в цепочку");

// Names are compared exactly and the first match wins, so of two entries with the same name only
// the earlier one can be found.
std::optional<Location> firstWithName(const QList<Location>& list, const QString& name)
{
    for (const Location& location : list)
        if (location.name() == name)
            return location;
    return std::nullopt;
}

} // namespace

QList<Location> AppController::allLocations() const
{
    return m_locations + m_proxyLocations + m_chainLocations;
}

// Chains are left out on purpose: rebuildChains() and the per-site rule lookup in connect resolve
// names here, so neither can end up pointing at a chain. When a subscription location and a proxy
// share a name, the subscription one wins.
std::optional<Location> AppController::findLocation(const QString& name) const
{
    if (auto found = firstWithName(m_locations, name))
        return found;
    return firstWithName(m_proxyLocations, name);
}

std::optional<Location> AppController::findAnyLocation(const QString& name) const
{
    if (auto found = findLocation(name))
        return found;
    return firstWithName(m_chainLocations, name);
}

// A stored name that no list holds is passed over, not erased. With "X" stored and the lists
// holding only A and B, the answer is A; once X is listed again, it is the selection again. Empty
// only when there is neither a subscription location nor a proxy.
std::optional<Location> AppController::selectedLocation() const
{
    if (const auto id = m_settings->selectedLocationId()) {
        if (auto found = findAnyLocation(*id))
            return found;
    }
    // Chains are never a fallback, and the fallback is not stored.
    if (!m_locations.isEmpty())
        return m_locations.first();
    if (!m_proxyLocations.isEmpty())
        return m_proxyLocations.first();
    return std::nullopt;
}

bool AppController::isPinned(const Location& location) const
{
    return m_settings->pinned().contains(location.name());
}

// Turns the parsed subscription into the list the screens show. Hidden, pinned and alias entries
// are all matched by the location's own name, never by its alias. For parsed A, B, C, D with B
// hidden and pins D, A the result is D, A, C: pins in the order they were made, then the rest in
// subscription order. Callers pass the full parsed list, since whatever is dropped here cannot be
// recovered from the result.
QList<Location> AppController::buildVisibleLocations(const QList<Location>& parsed) const
{
    const QMap<QString, QString> aliases = m_settings->aliases();
    const QStringList pinned = m_settings->pinned();
    const QStringList hiddenList = m_settings->hidden();
    const QSet<QString> hidden(hiddenList.begin(), hiddenList.end());
    const QMap<QString, QString> overrides = m_settings->configOverrides();

    QList<Location> kept;
    for (const Location& location : parsed) {
        if (hidden.contains(location.name()))
            continue;
        Location visible = applyConfigOverride(location, overrides);
        const auto alias = aliases.constFind(location.name());
        // A location without a stored alias gets an explicit empty one, which clears any alias the
        // incoming copy carried.
        visible.setAlias(alias == aliases.constEnd() ? std::nullopt : std::optional<QString>(*alias));
        kept << visible;
    }
    const QSet<QString> pinnedSet(pinned.begin(), pinned.end());
    QList<Location> result;
    // The outer loop runs over the pins, so their stored order decides the order on screen. A pin
    // whose location is hidden or gone adds nothing and stays in the settings.
    for (const QString& name : pinned)
        for (const Location& location : kept)
            if (location.name() == name)
                result << location;
    for (const Location& location : kept)
        if (!pinnedSet.contains(location.name()))
            result << location;
    return result;
}

// Must run after the subscription and proxy lists are up to date, because both ends are looked up
// in them by name. The new list is built aside and assigned at the end, so lookups made meanwhile
// still see the old chains.
void AppController::rebuildChains()
{
    QList<Location> chains;
    for (const auto& [entryName, exitName] : m_settings->chains()) {
        const auto entry = findLocation(entryName);
        const auto exit = findLocation(exitName);
        if (!entry || !exit)
            continue; // kept in the store; shown again when both ends return
        // A pair that cannot be combined yields no chain and is skipped without an error.
        if (auto chain = buildChainLocation(*entry, *exit))
            chains << *chain;
    }
    m_chainLocations = chains;
}

QCoro::Task<> AppController::togglePinned(Location location)
{
    QStringList pinned = m_settings->pinned();
    if (pinned.contains(location.name()))
        pinned.removeAll(location.name());
    else
        pinned << location.name();
    m_settings->setPinned(pinned);
    // Rebuilt from the stored answer rather than from m_locations, which is already reordered: an
    // unpinned location can so return to its place in the subscription.
    m_locations = buildVisibleLocations(storedSubscriptionLocations());
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AppController::setAlias(Location location, QString alias)
{
    const QString trimmed = alias.trimmed();
    QMap<QString, QString> aliases = m_settings->aliases();
    // Blank text means "no alias": the entry is removed, so that the location shows its own name
    // again.
    if (trimmed.isEmpty())
        aliases.remove(location.name());
    else
        aliases.insert(location.name(), trimmed);
    m_settings->setAliases(aliases);
    m_locations = buildVisibleLocations(storedSubscriptionLocations());
    // Aliases apply to user proxies too, and this call also rebuilds the chains.
    rebuildProxyLocations();
    Q_EMIT changed();
    co_return;
}

// Stores the edited document for a location, or drops the stored one when no document is given.
// The builders below are called only for their exceptions and their results are discarded; a
// refusal leaves through this task before any setting is written.
QCoro::Task<> AppController::saveConfigOverride(Location location, std::optional<nlohmann::ordered_json> document)
{
    if (document) {
        // The connection that will use the document is this platform's own:
        // a document the desktop builder refuses must not be saved there.
        const Location candidate(location.name(), *document);
        if (PlatformFlags::isAndroid())
            buildServiceConfig(candidate, RoutingConfig());
        else
            buildDesktopConfig(candidate, RoutingConfig(), LocalEndpoint::random(), {}, m_settings->desktopTunMode());
    }
    QMap<QString, QString> overrides = m_settings->configOverrides();
    if (document)
        overrides.insert(location.name(), QString::fromStdString(document->dump()));
    else
        overrides.remove(location.name());
    m_settings->setConfigOverrides(overrides);
    AppLog::info(
        QStringLiteral("Config"), (document ? QStringLiteral("edited ") : QStringLiteral("reset ")) + location.name());
    m_locations = buildVisibleLocations(storedSubscriptionLocations());
    // The old latency was measured with the previous document, so it is dropped rather than shown
    // for the new one.
    m_pings.remove(location.name());
    Q_EMIT changed();
    co_return;
}

// Saving a pair that is already stored changes nothing in the store and still returns its chain.
// An impossible pair throws before anything is written.
QCoro::Task<Location> AppController::saveChain(Location entry, Location exit)
{
    const auto chain = buildChainLocation(entry, exit);
    if (!chain)
        throw StateError(kNoChain);
    ChainNames chains = m_settings->chains();
    const std::pair<QString, QString> pair { entry.name(), exit.name() };
    if (!chains.contains(pair)) {
        chains << pair;
        m_settings->setChains(chains);
    }
    AppLog::info(QStringLiteral("Chain"), QStringLiteral("saved ") + chain->name());
    rebuildChains();
    Q_EMIT changed();
    co_return *chain;
}

// Replaces one stored pair by another in the same position, and moves the selection along if the
// old chain was selected.
QCoro::Task<Location> AppController::changeChain(Location oldChain, Location entry, Location exit)
{
    const auto& old = oldChain.chain();
    const auto chain = buildChainLocation(entry, exit);
    if (!old || !chain)
        throw StateError(kNoChain);
    ChainNames list = m_settings->chains();
    const std::pair<QString, QString> oldPair { old->entry, old->exit };
    const std::pair<QString, QString> newPair { entry.name(), exit.name() };
    // Taken before the removal below, because an unchanged pair removes itself there. With list A,
    // P and P changed to P, the index is 1, the list shrinks to A, and P is inserted at 1 again.
    // With X, N, O and O changed to N, N goes first and O's slot takes it, giving X, N without a
    // duplicate.
    const qsizetype oldIndex = list.indexOf(oldPair);
    list.removeAll(newPair);
    if (const qsizetype index = list.indexOf(oldPair); index >= 0)
        list[index] = newPair; // the chain keeps its place
    else if (oldIndex >= 0)
        list.insert(std::min(oldIndex, list.size()), newPair);
    else
        list << newPair;
    m_settings->setChains(list);

    // Read before rebuildChains(): m_chainLocations still holds the old chain here, so a stored
    // selection of it still resolves.
    const auto selected = selectedLocation();
    const bool wasSelected = selected && selected->name() == oldChain.name();
    m_pings.remove(oldChain.name());
    AppLog::info(
        QStringLiteral("Chain"), QStringLiteral("changed ") + oldChain.name() + QStringLiteral(" -> ") + chain->name());
    rebuildChains();
    Q_EMIT changed();

    // The rebuilt list may lack the chain when an end is not currently listed; the one built above
    // is returned then.
    const Location result = firstWithName(m_chainLocations, chain->name()).value_or(*chain);
    // Stores the new name as the selection and, if the tunnel is active, reconnects through the
    // changed chain.
    if (wasSelected)
        co_await selectLocation(result);
    co_return result;
}

QCoro::Task<> AppController::removeChain(Location chain)
{
    const auto& pair = chain.chain();
    if (!pair)
        co_return;
    const auto selected = selectedLocation();
    // Any status but stopped counts, so a tunnel still on its way up is stopped as well. The
    // controller may be destroyed during that wait, hence the guard before members are touched
    // again.
    if (selected && selected->name() == chain.name() && m_vpn->status() != VpnStatus::stopped) {
        QPointer self(this);
        co_await m_vpn->stop(QStringLiteral("chain removed"));
        if (!self)
            co_return;
    }
    ChainNames chains = m_settings->chains();
    chains.removeAll(std::pair<QString, QString> { pair->entry, pair->exit });
    m_settings->setChains(chains);
    m_pings.remove(chain.name());
    rebuildChains();
    Q_EMIT changed();
}

} // namespace vorn
