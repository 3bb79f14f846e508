#pragma once

#include <QString>

namespace vorn::bench {

// A subscription body of the given number of locations as the service sends
// them: about 450 bytes of JSON each.
QString subscriptionBody(int locations);

// The settings of a user with a cached subscription that does not refresh by
// itself, so nothing is fetched while a benchmark runs.
void writeSubscriptionSettings(const QString& path, const QString& body);

// The resident memory of a running process, -1 when it cannot be read.
qint64 residentKiB(qint64 pid);

} // namespace vorn::bench
