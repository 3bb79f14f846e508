/*
 * Turns the behaviour page's input into stored settings and controller calls. The switches write
 * through the inherited change(), while the refresh interval and the reconnect are controller
 * tasks started with run(), and both are skipped when there is no controller.
 */
#include "settings/behavioursettings.h"

namespace vorn {

QString subscriptionIntervalText(int hours)
{
    if (hours < 1)
        return QStringLiteral("Не обновлять автоматически");
    if (hours == 1)
        return QStringLiteral("Каждый час");
    // Russian plural forms follow the last digit, except that 11 to 14 take the general form: 3
    // gives "часа", 12 gives "часов", 21 gives "час" and 24 gives "часа". Zero and negative hours
    // have already returned above.
    const int d = hours % 10;
    const int k = hours % 100;
    QString word = QStringLiteral("часов");
    if (d == 1 && k != 11)
        word = QStringLiteral("час");
    else if (d >= 2 && d <= 4 && (k < 12 || k > 14))
        word = QStringLiteral("часа");
    return QStringLiteral("Каждые %1 ").arg(hours) + word;
}

QString BehaviourSettingsState::subViaVpnSubtitle() const
{
    return subViaVpn() ? QStringLiteral("Включено — когда VPN включён, подписка обновляется через него")
                       : QStringLiteral("Выключено — подписка обновляется напрямую, мимо туннеля");
}

QVariantList BehaviourSettingsState::refreshChoices()
{
    return { 0, 1, 3, 6, 12, 24 };
}

void BehaviourSettingsState::setNotifSpeed(bool on)
{
    change([on](SettingsStore& s) { s.setNotifSpeed(on); });
}

void BehaviourSettingsState::setNotifTime(bool on)
{
    change([on](SettingsStore& s) { s.setNotifTime(on); });
}

void BehaviourSettingsState::setSubViaVpn(bool on)
{
    change([on](SettingsStore& s) { s.setSubscriptionViaVpn(on); });
}

void BehaviourSettingsState::setRefreshHours(int hours)
{
    if (m_controller)
        run(m_controller->setSubscriptionRefreshHours(hours), QStringLiteral("refresh interval"));
}

void BehaviourSettingsState::left()
{
    if (m_controller)
        run(m_controller->reconnectIfRunning(), QStringLiteral("reconnect after behaviour"));
}

} // namespace vorn
