#pragma once

#include <QString>

#include <qcorotask.h>

namespace vorn {

class PlatformHost;

// Model and operating-system version of the device, sent with service requests.
struct DeviceInfo {
    QString model;
    QString osVersion;

    bool operator==(const DeviceInfo&) const = default;
};

// Desktop: ("Mac", the system's version text). Android: the host's `device`
// answer on vorn/vpn; that query is not guarded, the host must answer it.
QCoro::Task<DeviceInfo> readDeviceInfo(PlatformHost* host);
// The Android SDK level; 0 on the desktop and whenever the host fails.
QCoro::Task<int> readAndroidSdk(PlatformHost* host);
// Whether the Android device is a TV; false on the desktop and on failure.
QCoro::Task<bool> readIsTv(PlatformHost* host);

// The desktop stand-in's version text: this machine's system version.
QString desktopOsVersion();

} // namespace vorn
