/*
 * Gives QML a view of the phone's settings that stores no setting itself: getters compute their
 * answer from the controller and its store at the moment of the read. The properties that can vary
 * share one changed() signal, so a single notification makes QML read them again, while the
 * CONSTANT ones are read once. Without a controller settings() is null and the inline getters
 * answer false. Writes go the other way, through change() for a plain setter or through run() for
 * a coroutine.
 */
#pragma once

#include "core/appcontroller.h"
#include "store/settingsstore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace vorn {

class PlatformHost;

// "1 приложение", "3 приложения", "5 приложений".
QString appCountText(int n);
QString splitAppsSummary(SplitMode mode, int n);

// The Android host's system pages; both ignore every failure.
QCoro::Task<> openVpnSettings(PlatformHost* host);
QCoro::Task<> requestBatteryExemption(PlatformHost* host);

// What every settings page of the phone reads: the controller, with one
// changed() whenever the controller notifies.
class SettingsControllerView : public QObject {
    Q_OBJECT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
public:
    using QObject::QObject;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);

Q_SIGNALS:
    void changed();

protected:
    // Null while no controller is set and again once it is destroyed, so test it before use. The
    // pointer is borrowed from the controller: don't delete it or keep it.
    SettingsStore* settings() const { return m_controller ? &m_controller->settings() : nullptr; }
    PlatformHost* host() const;
    // Writes through the controller: setter, revision, notify.
    void change(std::function<void(SettingsStore&)> setter);
    // Takes the task by value, so the caller gives it up; what names the job, such as "kill
    // switch".
    void run(QCoro::Task<> task, const QString& what);

    // A QPointer becomes null when the controller is destroyed, which lets the getters fall back
    // to false instead of reading freed memory.
    QPointer<AppController> m_controller;
    // Destroying or overwriting this handle does not end the connection; that takes an explicit
    // disconnect().
    QMetaObject::Connection m_watch;
};

// The phone's settings tab: which rows show, their values and the writes
// of its switches.
class SettingsTabState : public SettingsControllerView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showLiveUpdate READ showLiveUpdate NOTIFY changed)
    Q_PROPERTY(bool liveUpdate READ liveUpdate NOTIFY changed)
    Q_PROPERTY(bool keepAwake READ keepAwake NOTIFY changed)
    Q_PROPERTY(QString keepAwakeSubtitle READ keepAwakeSubtitle NOTIFY changed)
    Q_PROPERTY(bool advancedMode READ advancedMode NOTIFY changed)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
    Q_PROPERTY(QString killSwitchSubtitle READ killSwitchSubtitle NOTIFY changed)
    Q_PROPERTY(bool showSystemLock READ showSystemLock NOTIFY changed)
    Q_PROPERTY(QString routingSummary READ routingSummary NOTIFY changed)
    Q_PROPERTY(QString splitSummary READ splitSummary NOTIFY changed)
    Q_PROPERTY(QString subscriptionUrl READ subscriptionUrl NOTIFY changed)
    Q_PROPERTY(QString supportSubtitle READ supportSubtitle NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(bool isPreview READ isPreview NOTIFY changed)
    Q_PROPERTY(QString botUrl READ botUrl CONSTANT)
    Q_PROPERTY(QString supportBotUrl READ supportBotUrl CONSTANT)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString websiteDomain READ websiteDomain CONSTANT)
    Q_PROPERTY(QString qtVersion READ qtVersion CONSTANT)
public:
    using SettingsControllerView::SettingsControllerView;

    // SDK 35 hides the row and 36 shows it; no controller hides it too.
    bool showLiveUpdate() const { return m_controller && m_controller->androidSdk() > 35; }
    // The first settings() call guards the second through short-circuiting, so a missing store
    // reads as switched off.
    bool liveUpdate() const { return settings() && settings()->liveUpdate(); }
    bool keepAwake() const { return settings() && settings()->keepAwake(); }
    QString keepAwakeSubtitle() const;
    bool advancedMode() const { return settings() && settings()->advancedMode(); }
    bool killSwitch() const { return settings() && settings()->killSwitch(); }
    QString killSwitchSubtitle() const;
    // Needs both switches: with advanced mode off the row stays hidden even while the kill switch
    // is on.
    bool showSystemLock() const { return advancedMode() && killSwitch(); }
    QString routingSummary() const;
    QString splitSummary() const;
    QString subscriptionUrl() const;
    QString supportSubtitle() const;
    QString versionLine() const;
    bool isPreview() const { return m_controller && m_controller->isPreview(); }
    static QString botUrl();
    static QString supportBotUrl();
    static QString websiteUrl();
    static QString websiteDomain();
    // qVersion() reports the Qt library loaded at run time, not the headers compiled against, and
    // it cannot change during a run, hence CONSTANT.
    static QString qtVersion() { return QString::fromLatin1(qVersion()); }

    // The awaitable form for C++ callers; setKeepAwake() wraps it for QML, which cannot await a
    // QCoro task.
    QCoro::Task<> changeKeepAwake(bool on);
    QCoro::Task<> changeKillSwitch(bool on);

    Q_INVOKABLE void setLiveUpdate(bool on);
    Q_INVOKABLE void setKeepAwake(bool on) { run(changeKeepAwake(on), QStringLiteral("keep-awake")); }
    Q_INVOKABLE void setKillSwitch(bool on) { run(changeKillSwitch(on), QStringLiteral("kill switch")); }
    Q_INVOKABLE void setAdvancedMode(bool on);
    // Hides the free openVpnSettings(PlatformHost*) inside this class, so a method that wants that
    // one must write vorn::openVpnSettings.
    Q_INVOKABLE void openVpnSettings();
    Q_INVOKABLE bool openExternal(const QString& url) const;
    // Package names and texts of the bundled licences, in their order.
    Q_INVOKABLE static QVariantList licences();
};

} // namespace vorn
