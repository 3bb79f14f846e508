#pragma once

#include "config/installedapps.h"
#include "config/routingconfig.h"
#include "core/appcontroller.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace vorn {

// "Напрямую", "Блок", the location's name, else "Через VPN".
QString routingTargetLabel(const QString& target);
// Opaque green for direct, the error colour for block, else the primary colour.
QColor routingTargetColor(const QString& target, const QColor& primary, const QColor& error);
// vpn, direct, block (those present), then server targets in the order met.
QStringList routingGroupOrder(const QStringList& targets);
// Equal models, the presets compared as a set: turning one off and on again
// changes their stored order but not what the tunnel does.
bool sameRouting(const RoutingConfig& a, const RoutingConfig& b);
// The toast after an addition: "entry — label" or "Добавлено N — label".
QString routingAddedToast(const QStringList& items, const QString& target, const QString& singular = {});

// The questions the routing screen asks in sheets; QML answers them through
// the sheet presenter, tests through a script.
class RoutingSheets {
public:
    virtual ~RoutingSheets() = default;
    // "vpn", "direct", "block", "server" or "delete"; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> ruleTarget(QString title, std::optional<QString> current) = 0;
    // A location's name, none when dismissed.
    virtual QCoro::Task<std::optional<QString>> server(std::optional<QString> current) = 0;
    virtual QCoro::Task<std::optional<QStringList>> apps(QList<InstalledApp> apps, QStringList excluded) = 0;
    virtual void toast(const QString& message) = 0;
};

// The routing screen's state: the model being edited (saved at every edit),
// the rule input, the selection and the installed applications.
class RoutingScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString addError READ addError NOTIFY changed)
    Q_PROPERTY(QString ruleTarget READ ruleTarget NOTIFY changed)
    Q_PROPERTY(QString ruleServer READ ruleServer NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(int siteCount READ siteCount NOTIFY changed)
    Q_PROPERTY(QVariantList siteGroups READ siteGroups NOTIFY changed)
    Q_PROPERTY(QVariantList appGroups READ appGroups NOTIFY changed)
    Q_PROPERTY(bool russia READ russia NOTIFY changed)
    Q_PROPERTY(bool iran READ iran NOTIFY changed)
    Q_PROPERTY(bool ads READ ads NOTIFY changed)
    Q_PROPERTY(bool blockedOnly READ blockedOnly NOTIFY changed)
    Q_PROPERTY(bool whitelist READ whitelist NOTIFY changed)
    Q_PROPERTY(QString rest READ rest NOTIFY changed)
    Q_PROPERTY(bool showsAndroidNote READ showsAndroidNote NOTIFY changed)
public:
    static inline const QString kDeletedServerLabel = QStringLiteral("Сервер удалён — идут через VPN");

    explicit RoutingScreenState(QObject* parent = nullptr);
    ~RoutingScreenState() override;

    QObject* controllerObject() const { return m_controller; }
    void setControllerObject(QObject* controller);
    void setController(AppController* controller);
    QQuickItem* context() const { return m_context; }
    void setContext(QQuickItem* context);
    void setSheets(std::unique_ptr<RoutingSheets> sheets);

    const RoutingConfig& routing() const { return m_routing; }
    QString addError() const { return m_addError.value_or(QString()); }
    QString ruleTarget() const { return m_ruleTarget; }
    QString ruleServer() const { return m_ruleServer.value_or(QString()); }
    bool selecting() const { return m_selecting; }
    int selectedCount() const { return int(m_selected.size()); }
    bool allSelected() const;
    int siteCount() const { return int(m_routing.entryTargets().size()); }
    QVariantList siteGroups() const;
    QVariantList appGroups() const;
    bool russia() const { return m_routing.hasPreset(RoutingPreset::russia); }
    bool iran() const { return m_routing.hasPreset(RoutingPreset::iran); }
    bool ads() const { return m_routing.hasPreset(RoutingPreset::ads); }
    bool blockedOnly() const { return m_routing.mode() == RoutingMode::blockedOnly; }
    bool whitelist() const { return m_routing.mode() == RoutingMode::mobileWhitelist; }
    QString rest() const { return m_routing.rest(); }
    bool showsAndroidNote() const;

    // A group's heading: the target's label, or the deleted-server text.
    QString groupLabel(const QString& target) const;
    Q_INVOKABLE QColor targetColor(const QString& target) const;
    Q_INVOKABLE bool isSelected(const QString& entry) const { return m_selected.contains(entry); }
    Q_INVOKABLE QString appLabel(const QString& package) const;
    QString resolvedRuleTarget() const;

    // Operations. The invokables run the tasks without waiting.
    Q_INVOKABLE void addRules(const QString& text) { run(addRulesTask(text)); }
    QCoro::Task<> addRulesTask(QString text);
    Q_INVOKABLE void clearAddError();
    Q_INVOKABLE void setRuleTarget(const QString& value) { run(setRuleTargetTask(value)); }
    QCoro::Task<> setRuleTargetTask(QString value);
    Q_INVOKABLE void editSite(const QString& entry, const QString& target) { run(editSiteTask(entry, target)); }
    QCoro::Task<> editSiteTask(QString entry, QString groupTarget);
    Q_INVOKABLE void editApp(const QString& package, const QString& target) { run(editAppTask(package, target)); }
    QCoro::Task<> editAppTask(QString package, QString groupTarget);
    Q_INVOKABLE void changeSelectedTargets() { run(changeSelectedTargetsTask()); }
    QCoro::Task<> changeSelectedTargetsTask();
    Q_INVOKABLE void addApps() { run(addAppsTask()); }
    QCoro::Task<> addAppsTask();
    QCoro::Task<std::optional<QString>> chooseTarget(QString title, std::optional<QString> current, bool& deleted);
    QCoro::Task<std::optional<QString>> pickServer(std::optional<QString> current);
    QCoro::Task<QList<InstalledApp>> loadInstalledApps();

    Q_INVOKABLE void startSelection(const QString& entry = {});
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void toggleSelected(const QString& entry);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void togglePreset(const QString& preset, bool on);
    Q_INVOKABLE void setMode(const QString& mode, bool on);
    Q_INVOKABLE void setRest(const QString& value);
    // After the page has popped: reconnects only after a real change.
    Q_INVOKABLE void leave();
    QCoro::Task<> leaveTask();
    // "Добавить" succeeded: the field is emptied and loses focus.
Q_SIGNALS:
    void controllerChanged();
    void contextChanged();
    void changed();
    void inputCleared();

private:
    void run(QCoro::Task<> task);
    void save(const RoutingConfig& model);
    void haptic(int kind) const; // 0 tap, 1 confirm, 2 action
    void ensureLoaded();

    QPointer<AppController> m_controller;
    QPointer<QQuickItem> m_context;
    std::unique_ptr<RoutingSheets> m_sheets;
    bool m_loaded = false;
    bool m_shown = true;
    RoutingConfig m_routing;
    RoutingConfig m_initial;
    QString m_ruleTarget = kTargetVpn;
    std::optional<QString> m_ruleServer;
    std::optional<QString> m_addError;
    bool m_selecting = false;
    QStringList m_selected;
    std::optional<QList<InstalledApp>> m_apps;
};

} // namespace vorn
