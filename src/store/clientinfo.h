#pragma once

#include "store/deviceinfo.h"

#include <QString>

namespace vorn {

class KeyValueStore;

// The identity the application sends with its subscription requests.
struct ClientInfo {
    QString version;
    QString hwid;
    DeviceInfo device;
};

// The device id under vorn_hwid: made once as a random version-4 UUID and
// kept for the life of the installation.
QString readOrCreateHwid(KeyValueStore* store);

} // namespace vorn
