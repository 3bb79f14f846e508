#pragma once

#include <QString>

namespace vorn {

// The one version order: negative, 0 or positive as a is older than, equal
// to or newer than b. Build metadata after "+" is ignored, a pre-release
// after "-" is older than its release, and letters carry no weight.
int compareVersions(const QString& a, const QString& b);

} // namespace vorn
