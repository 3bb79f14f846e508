#pragma once

#include "base/desktoppaths.h"

#include <QString>

namespace vorn::test {

// Every fixed place of the helper and the run inside a test's folder.
using vorn::desktopPathsUnder;

// Two different free ports for the run's SOCKS5 and HTTP inbounds.
void useFreeProxyPorts(DesktopPaths& paths);

} // namespace vorn::test
