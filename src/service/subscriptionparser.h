#pragma once

#include "config/location.h"
#include "store/subscriptionusage.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vorn {

using HeaderMap = QMap<QString, QString>; // lower-case name -> values joined by ","

// The body's documents named by their remarks. Throws SubscriptionError
// for a body that is not the service's JSON, FormatError for broken JSON.
QList<Location> parseSubscriptionLocations(const QString& body);

// A list of objects with an outbounds list, or one such object.
bool isSubscriptionShape(const QString& body);

} // namespace vorn
