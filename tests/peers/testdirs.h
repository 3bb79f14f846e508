#pragma once

#include <QString>

namespace vorn::test {

// Folder of the committed fixtures (tests/data).
QString dataDir();
QString dataFile(const QString& name);

} // namespace vorn::test
