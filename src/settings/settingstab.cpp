/*
 * Turns the stored settings into the lines a settings tab shows and carries the tab's switches
 * back into the store. Reads go through the attached controller and fall back to fixed or empty
 * text while there is none; its change signal is passed on, so bound properties are read again.
 * Simple writes run as detached tasks. The keep-awake and kill-switch writes are coroutines that
 * store the value, notify the listeners and then reconnect a running connection, in that order.
 */
#include "settings/settingstab.h"

#include "base/detached.h"
#include "base/licences.h"
#include "config/routingstore.h"
#include "core/vpnconnection.h"
#include "look/toast.h"
#include "platform/channels.h"
#include "platform/externalurl.h"

#include <QUrl>

namespace vorn {

namespace {

const QString kVpnChannel = QStringLiteral("vorn/vpn");
const QString kTag = QStringLiteral("Settings");

// The method name is taken by value so that it lives in the coroutine's own frame across the
// await. Exceptions end here, so a caller awaiting this always goes on to its next step; a null
// host counts as nothing to do.
QCoro::Task<> callIgnoringFailures(PlatformHost* host, QString method)
{
    if (!host)
        co_return;
    try {
        co_await host->methodChannel(kVpnChannel)->invokeMethod(method);
    } catch (...) {
    }
}

} // namespace

// Picks the Russian plural by the last digit, except that 11 to 14 in the last two digits take the
// genitive plural: 21 gives "21 приложение", 22 gives "22 приложения", while 11 and 112 give
// "приложений".
QString appCountText(int n)
{
    const int d = n % 10;
    const int h = n % 100;
    QString word = QStringLiteral("приложений");
    if (d == 1 && h != 11)
        word = QStringLiteral("приложение");
    else if (d >= 2 && d <= 4 && (h < 12 || h > 14))
        word = QStringLiteral("приложения");
    return QString::number(n) + u' ' + word;
}

QString splitAppsSummary(SplitMode mode, int n)
{
    switch (mode) {
    case SplitMode::include:
        return n == 0 ? QStringLiteral("Только через VPN: пока никто")
                      : QStringLiteral("Только через VPN: ") + appCountText(n);
    case SplitMode::exclude:
        return n == 0 ? QStringLiteral("Мимо VPN: пока никто") : QStringLiteral("Мимо VPN: ") + appCountText(n);
    case SplitMode::off:
        // With splitting off the count plays no part, even if applications are still stored.
        break;
    }
    return QStringLiteral("Все через VPN");
}

QCoro::Task<> openVpnSettings(PlatformHost* host)
{
    co_await callIgnoringFailures(host, QStringLiteral("vpnSettings"));
}

QCoro::Task<> requestBatteryExemption(PlatformHost* host)
{
    co_await callIgnoringFailures(host, QStringLiteral("batteryExemption"));
}

void SettingsControllerView::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // The old connection goes first, or the previous controller's changes would still be emitted
    // here. A null controller leaves nothing watched, yet changed() still follows so that bindings
    // drop to their fallbacks.
    disconnect(m_watch);
    m_controller = controller;
    if (controller)
        m_watch = connect(controller, &AppController::changed, this, &SettingsControllerView::changed);
    Q_EMIT changed();
}

PlatformHost* SettingsControllerView::host() const
{
    return m_controller && m_controller->vpn() ? m_controller->vpn()->host() : nullptr;
}

void SettingsControllerView::change(std::function<void(SettingsStore&)> setter)
{
    // Without a controller the change is dropped.
    if (m_controller)
        run(m_controller->changeSetting(std::move(setter)), QStringLiteral("setting"));
}

void SettingsControllerView::run(QCoro::Task<> task, const QString& what)
{
    fireAndForget(std::move(task), kTag, what);
}

QString SettingsTabState::keepAwakeSubtitle() const
{
    return keepAwake() ? QStringLiteral("VPN не засыпает. Больше расход батареи")
                       : QStringLiteral("Если VPN отключается во сне");
}

QString SettingsTabState::killSwitchSubtitle() const
{
    return killSwitch() ? QStringLiteral("Без VPN интернет блокирован до переподключения")
                        : QStringLiteral("Не пускать трафик мимо VPN, если он упал");
}

QString SettingsTabState::routingSummary() const
{
    return settings() ? storedRouting(*settings()).summary() : QString();
}

QString SettingsTabState::splitSummary() const
{
    if (!settings())
        return {};
    return splitAppsSummary(settings()->splitMode(), int(settings()->splitApps().size()));
}

QString SettingsTabState::subscriptionUrl() const
{
    const auto url = settings() ? settings()->subscriptionUrl() : std::nullopt;
    // A missing address and one of blanks alone both come out empty, so callers need only
    // isEmpty().
    return url ? url->trimmed() : QString();
}

QString SettingsTabState::supportSubtitle() const
{
    return subscriptionUrl().isEmpty() ? QStringLiteral("Ответим в Telegram")
                                       : QStringLiteral("Чат прямо в приложении");
}

QString SettingsTabState::versionLine() const
{
    return QStringLiteral("vorn · версия ") + (m_controller ? m_controller->version() : QString());
}

QString SettingsTabState::botUrl()
{
    return QStringLiteral(VORN_SERVICE_BOT_URL);
}
QString SettingsTabState::supportBotUrl()
{
    return QStringLiteral(VORN_SUPPORT_BOT_URL);
}
QString SettingsTabState::websiteUrl()
{
    return QStringLiteral(VORN_WEBSITE_URL);
}
QString SettingsTabState::websiteDomain()
{
    // Host name alone, without scheme, port or path; an address written without a scheme would
    // give an empty string.
    return QUrl(websiteUrl()).host();
}

void SettingsTabState::setLiveUpdate(bool on)
{
    // Only the host reads it: store it and tell the listeners.
    change([on](SettingsStore& s) { s.setLiveUpdate(on); });
}

QCoro::Task<> SettingsTabState::changeKeepAwake(bool on)
{
    // A guarded local copy, since the controller may be destroyed during the await below. After
    // that await only this copy is used, not the members of this object.
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    // Stored before the exemption is requested, so the choice stands even when that request fails.
    controller->settings().setKeepAwake(on);
    if (on)
        co_await requestBatteryExemption(host());
    if (!controller)
        co_return;
    controller->notify();
    co_await controller->reconnectIfRunning();
}

QCoro::Task<> SettingsTabState::changeKillSwitch(bool on)
{
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    // Nothing suspends between the check above and notify(), so one check is enough here.
    controller->settings().setKillSwitch(on);
    controller->notify();
    co_await controller->reconnectIfRunning();
}

void SettingsTabState::setAdvancedMode(bool on)
{
    if (m_controller)
        run(m_controller->setAdvancedMode(on), QStringLiteral("advanced mode"));
}

void SettingsTabState::openVpnSettings()
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // host.
    run(vorn::openVpnSettings(host()), QStringLiteral("VPN settings"));
}

bool SettingsTabState::openExternal(const QString& url) const
{
    const bool opened = openExternalUrl(url);
    if (!opened)
        sayLinkNotOpened(this, url);
    return opened;
}

// Registers the licences and reads their texts anew on each call. An entry with no text function
// is left out just like one whose text comes back empty.
QVariantList SettingsTabState::licences()
{
    LicenceRegistry registry;
    registerLicences(registry);
    QVariantList out;
    for (const LicenceEntry& entry : registry.entries()) {
        // A package whose text cannot be read shows no heading of its own.
        const QString text = entry.text ? reflowLicenceText(entry.text()) : QString();
        if (!text.isEmpty())
            out.append(QVariantMap { { QStringLiteral("package"), entry.package }, { QStringLiteral("text"), text } });
    }
    return out;
}

} // namespace vorn
