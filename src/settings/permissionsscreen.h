#pragma once

#include "core/appcontroller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace vorn {

class MethodChannel;

// What the host says about the permissions the VPN needs.
struct PermissionStatus {
    bool notifications = true;
    bool battery = true;
    bool camera = true;
    bool install = true;
    QString autostart = QStringLiteral("none");
    // A missing key counts as granted (autostart "none"); another type fails.
    static std::optional<PermissionStatus> fromMap(const QVariantMap& map);
    bool operator==(const PermissionStatus&) const = default;
};

inline constexpr std::chrono::milliseconds kPermissionsTimeout { 3000 };

// "permissions" on vorn/vpn; no answer in 3 s, a failure or a malformed map
// gives every permission granted and no autostart.
QCoro::Task<PermissionStatus> readAndroidPermissions(MethodChannel* vpnChannel, Clock* clock);
// "openPermission" with the kind; false when nothing was opened.
QCoro::Task<bool> openAndroidPermission(MethodChannel* vpnChannel, QString kind);

// The permissions screen's state: the last status, read again on every
// return to the foreground.
class PermissionsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool notifications READ notifications NOTIFY changed)
    Q_PROPERTY(bool battery READ battery NOTIFY changed)
    Q_PROPERTY(bool camera READ camera NOTIFY changed)
    Q_PROPERTY(bool install READ install NOTIFY changed)
    Q_PROPERTY(QString autostart READ autostart NOTIFY changed)
public:
    explicit PermissionsScreenState(QObject* parent = nullptr);

    QObject* controllerObject() const { return m_controller; }
    void setControllerObject(QObject* controller);
    void setController(AppController* controller);
    const std::optional<PermissionStatus>& status() const { return m_status; }
    bool loaded() const { return m_status.has_value(); }
    bool notifications() const { return m_status && m_status->notifications; }
    bool battery() const { return m_status && m_status->battery; }
    bool camera() const { return m_status && m_status->camera; }
    bool install() const { return m_status && m_status->install; }
    QString autostart() const { return m_status ? m_status->autostart : QStringLiteral("none"); }

    // { text, granted } of a status chip.
    Q_INVOKABLE static QString statusText(bool granted) { return granted ? QStringLiteral("Разрешено") : QStringLiteral("Запрещено"); }
    Q_INVOKABLE void reload();
    QCoro::Task<> reloadTask();
    // hapticTap, then the system page of the kind.
    Q_INVOKABLE void open(const QString& kind);
    // Whether the autostart tile asks first in a dialog.
    Q_INVOKABLE bool autostartAsksFirst() const { return autostart() == u"appDetails"; }
    const QStringList& opened() const { return m_opened; }

Q_SIGNALS:
    void changed();

private:
    MethodChannel* channel() const;

    QPointer<AppController> m_controller;
    std::optional<PermissionStatus> m_status;
    QMetaObject::Connection m_resume;
    QStringList m_opened;
};

} // namespace vorn
