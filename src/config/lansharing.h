#pragma once

#include "config/localendpoint.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vorn {

class SettingsStore;

// One address of one network interface, in the order the system lists them.
struct InterfaceAddress {
    QString interfaceName;
    QString address;
    bool loopback = false;
};

using InterfaceLister = std::function<QList<InterfaceAddress>()>;

// The system's interfaces as Qt reports them.
QList<InterfaceAddress> systemInterfaceAddresses();

// The phone's private address on the local network, skipping other VPNs'
// tun interfaces; none when there is no such address.
std::optional<QString> findLanAddress(const InterfaceLister& lister);
std::optional<QString> findLanAddress();

// The two ports typed on the LAN page: both numbers, different, in
// 1024..65535; otherwise none and nothing is to be stored.
std::optional<std::pair<int, int>> parseLanPorts(const QString& socksText, const QString& httpText);
// What is wrong with them, in the words the page shows; empty when they hold.
QString lanPortsProblem(const QString& socksText, const QString& httpText);

void saveLanProxyPorts(SettingsStore& settings, int socksPort, int httpPort);

// The LAN inbounds' settings while sharing is on; the credentials are made
// once and kept.
std::optional<LanProxySettings> lanProxySettings(SettingsStore& settings);

} // namespace vorn
