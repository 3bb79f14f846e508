#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <qcorotask.h>

namespace vorn {

class MethodChannel;

// An installed Android application as the host reports it.
struct InstalledApp {
    QString packageName;
    QString label;
    bool isSystem = false;

    bool operator==(const InstalledApp&) const = default;
};

// The host's "apps" reply: a list of maps; a missing reply is an empty list.
QList<InstalledApp> parseInstalledApps(const QVariant& reply);

// Asks the host over vorn/vpn; a channel failure reaches the caller.
QCoro::Task<QList<InstalledApp>> listInstalledApps(MethodChannel* vpnChannel);

} // namespace vorn
