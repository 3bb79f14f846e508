#pragma once

#include "settings/settingstab.h"

#include <QVariantList>

namespace vorn {

// "Каждый час", "Каждые 3 часа", "Не обновлять автоматически".
QString subscriptionIntervalText(int hours);

// The behaviour page: notification switches, the refresh interval and the
// refresh through the tunnel. Leaving it reconnects a running tunnel.
class BehaviourSettingsState : public SettingsControllerView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool notifSpeed READ notifSpeed NOTIFY changed)
    Q_PROPERTY(bool notifTime READ notifTime NOTIFY changed)
    Q_PROPERTY(bool subViaVpn READ subViaVpn NOTIFY changed)
    Q_PROPERTY(QString subViaVpnSubtitle READ subViaVpnSubtitle NOTIFY changed)
    Q_PROPERTY(int refreshHours READ refreshHours NOTIFY changed)
    Q_PROPERTY(QString refreshText READ refreshText NOTIFY changed)
    Q_PROPERTY(QVariantList refreshChoices READ refreshChoices CONSTANT)
public:
    using SettingsControllerView::SettingsControllerView;

    bool notifSpeed() const { return settings() && settings()->notifSpeed(); }
    bool notifTime() const { return settings() && settings()->notifTime(); }
    bool subViaVpn() const { return settings() && settings()->subscriptionViaVpn(); }
    QString subViaVpnSubtitle() const;
    int refreshHours() const { return m_controller ? m_controller->subscriptionRefreshHours() : 1; }
    QString refreshText() const { return subscriptionIntervalText(refreshHours()); }
    static QVariantList refreshChoices();

    Q_INVOKABLE static QString intervalText(int hours) { return subscriptionIntervalText(hours); }
    Q_INVOKABLE void setNotifSpeed(bool on);
    Q_INVOKABLE void setNotifTime(bool on);
    Q_INVOKABLE void setSubViaVpn(bool on);
    Q_INVOKABLE void setRefreshHours(int hours);
    // After the page has popped, whether or not anything changed.
    Q_INVOKABLE void left();
};

} // namespace vorn
