/*
 * Keeps the user's own proxies in step between the settings and the lists on screen. Adding and
 * removing write the stored link lines first and then rebuild the proxy locations from them, which
 * in turn rebuilds the chains, as a chain may have a proxy at either end. The subscription list
 * has to be current before such a rebuild, because its names are an input to it. Exit countries
 * are shared with the ping code, which records them under the same key that is read and cleaned up
 * here. Split tunnelling choices and LAN proxy settings also pass through to the settings.
 */
#include "core/appcontroller.h"

#include "config/installedapps.h"
#include "config/lansharing.h"
#include "config/userproxy.h"
#include "store/applog.h"
#include "store/settingsstore.h"
#include "service/formaterror.h"

#include <QPointer>
#include <QSet>

namespace vorn {

namespace {

const QString kProxyTag = QStringLiteral("Proxy");

QStringList locationNames(const QList<Location>& locations)
{
    QStringList names;
    for (const Location& l : locations)
        names << l.name();
    return names;
}

} // namespace

void AppController::rebuildProxyLocations()
{
    // Reloaded from the settings on each rebuild, so a change to the countries has to be stored
    // before this is called or it is lost.
    m_exitCountries = m_settings->exitCountries();
    setProxyLocations(buildProxyLocations(m_settings->proxies(), locationNames(m_locations), m_settings->aliases()));
    rebuildChains();
}

std::optional<QString> AppController::exitCountryOf(const Location& location) const
{
    // Only user proxies carry a link. For one with no country recorded yet the answer is empty as
    // well.
    if (!location.proxyLink())
        return std::nullopt;
    const auto it = m_exitCountries.constFind(exitCountryKey(*location.proxyLink()));
    return it == m_exitCountries.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// All or nothing: one link that does not parse throws before anything is stored, even if the
// others are good.
QCoro::Task<> AppController::addProxies(QStringList links)
{
    QSet<QString> known;
    for (const QString& line : m_settings->proxies())
        known.insert(proxyIdentity(line));
    QStringList added;
    QStringList hostPorts;
    for (const QString& raw : links) {
        const QString link = raw.trimmed();
        const auto proxy = UserProxy::parse(link);
        if (!proxy)
            throw FormatError(QStringLiteral("Введите ссылку SOCKS5 или HTTP(S) с адресом и портом"));
        const QString identity = proxyIdentity(link);
        if (known.contains(identity))
            continue;
        // Also catches repeats within the same call. With P1 stored and P1, P2, P2 passed in, only
        // one P2 is added.
        known.insert(identity);
        added << link;
        hostPorts << proxy->hostPort();
    }
    if (added.isEmpty())
        throw FormatError(QStringLiteral("Этот прокси уже добавлен"));
    m_settings->setProxies(m_settings->proxies() + added);
    // The log gets host and port rather than the links, whose text can carry credentials.
    AppLog::info(kProxyTag, QStringLiteral("added %1: %2").arg(added.size()).arg(hostPorts.join(QStringLiteral(", "))));
    rebuildProxyLocations();
    notify();
    co_return;
}

QCoro::Task<> AppController::removeProxy(Location location)
{
    if (!location.proxyLink())
        co_return;
    QPointer<AppController> self(this);
    if (m_settings->selectedLocationId() == location.name() && m_vpn && m_vpn->status() != VpnStatus::stopped) {
        co_await m_vpn->stop(QStringLiteral("proxy removed"));
        if (!self)
            co_return;
    }
    const QString line = *location.proxyLink();
    QStringList stored = m_settings->proxies();
    // Removes a single line. Two lines for the same scheme, host and port but different
    // credentials share one country key, which is why the remaining lines are checked below.
    stored.removeOne(line);
    m_settings->setProxies(stored);
    // Another stored line of the same proxy keeps its exit country.
    const QString key = exitCountryKey(line);
    bool keyStillUsed = false;
    for (const QString& other : stored)
        keyStillUsed = keyStillUsed || exitCountryKey(other) == key;
    if (!keyStillUsed) {
        QMap<QString, QString> countries = m_exitCountries;
        countries.remove(key);
        m_exitCountries = countries;
        m_settings->setExitCountries(countries);
    }
    const auto proxy = UserProxy::parse(line);
    AppLog::info(kProxyTag, QStringLiteral("removed ") + (proxy ? proxy->hostPort() : proxyIdentity(line)));
    m_pings.remove(location.name());
    m_speeds.remove(location.name());
    rebuildProxyLocations();
    // The selection named the removed proxy: it goes with it, so that what is
    // stored is the location the lists show chosen (the first one) and no
    // later connect looks for the deleted name.
    if (m_settings->selectedLocationId() == location.name() && !findLocation(location.name()))
        m_settings->remove(QStringLiteral("vorn2_selected_location"));
    notify();
}

QCoro::Task<std::optional<LanProxySettings>> AppController::lanProxySettings()
{
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments, and hides the free function.
    co_return vorn::lanProxySettings(*m_settings);
}

// Only stores the choice. A running tunnel is not restarted here; connect() reads both settings
// when it prepares a start.
QCoro::Task<> AppController::saveSplitTunnelling(SplitMode mode, QStringList packages)
{
    m_settings->setSplitMode(mode);
    m_settings->setSplitApps(packages);
    notify();
    co_return;
}

} // namespace vorn
