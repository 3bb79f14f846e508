#pragma once

#include "config/lansharing.h"
#include "core/appcontroller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

// The connection data other devices type in: four lines, or none while
// sharing is off or before the credentials exist.
QStringList lanConnectionLines(
    const SettingsStore& settings, const std::optional<QString>& address);

// The "LAN прокси" page's state: the switch, the two port fields (read when
// the page is left) and the connection card.
class LanProxyScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString socksText READ socksText NOTIFY changed)
    Q_PROPERTY(QString httpText READ httpText NOTIFY changed)
    Q_PROPERTY(QStringList connectionLines READ connectionLines NOTIFY changed)
public:
    static inline const QString kAddressPlaceholder = QStringLiteral("адрес телефона в Wi-Fi");

    explicit LanProxyScreenState(QObject* parent = nullptr);

    QObject* controllerObject() const { return m_controller; }
    void setControllerObject(QObject* controller);
    // Tests hand in the interfaces.
    void setInterfaceLister(InterfaceLister lister) { m_lister = std::move(lister); }
    void setController(AppController* controller);

    bool enabled() const;
    // The stored ports as the fields start.
    QString socksText() const;
    QString httpText() const;
    QStringList connectionLines() const;
    const std::optional<QString>& address() const { return m_address; }

    Q_INVOKABLE void setEnabled(bool on);
    // What is wrong with the typed ports, shown under the fields as they
    // are typed; empty when they would be stored.
    Q_INVOKABLE QString portsProblem(const QString& socksText, const QString& httpText) const;
    // The fields' texts: stored only when the port rule holds; the tunnel is
    // connected again in every case.
    Q_INVOKABLE void leave(const QString& socksText, const QString& httpText);
    QCoro::Task<> leaveTask(QString socksText, QString httpText);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppController> m_controller;
    InterfaceLister m_lister;
    std::optional<QString> m_address;
    QMetaObject::Connection m_listener;
};

} // namespace vorn
