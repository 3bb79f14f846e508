#pragma once

#include "core/appcontroller.h"
#include "core/vpnconnection.h"

#include <QList>
#include <QObject>

namespace vorn {

// The connections a screen state keeps to the controller it shows. Following
// a new controller (or none) drops the old connections first, so a state
// never hears from two controllers.
class ControllerListeners {
public:
    ControllerListeners() = default;
    ControllerListeners(const ControllerListeners&) = delete;
    ControllerListeners& operator=(const ControllerListeners&) = delete;
    ~ControllerListeners() { clear(); }

    void clear()
    {
        for (const QMetaObject::Connection& connection : std::as_const(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
    }

    enum class Sources { controllerAndTunnel, controllerOnly };

    // `slot` runs on `receiver` whenever the controller notifies and, unless
    // told otherwise, whenever its VPN connection does.
    template <typename Receiver, typename Slot>
    void follow(
        AppController* controller, Receiver* receiver, Slot slot, Sources sources = Sources::controllerAndTunnel)
    {
        clear();
        if (!controller)
            return;
        m_connections << QObject::connect(controller, &AppController::changed, receiver, slot);
        if (sources == Sources::controllerAndTunnel)
            m_connections << QObject::connect(controller->vpn(), &VpnConnection::changed, receiver, slot);
    }

    // Another connection that goes with the controller.
    void add(QMetaObject::Connection connection) { m_connections << connection; }

private:
    QList<QMetaObject::Connection> m_connections;
};

} // namespace vorn
