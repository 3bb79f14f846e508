/*
 * Overwrites both proxy ports, redrawing only the HTTP one on a clash.
 */
#include "peers/desktoppathsfixture.h"

#include "peers/localpeers.h"

namespace vorn::test {

void useFreeProxyPorts(DesktopPaths& paths)
{
    paths.socksPort = freeTcpPort();
    paths.httpPort = freeTcpPort();
    // Separate draws may repeat a port, which two listeners cannot share.
    while (paths.httpPort == paths.socksPort)
        paths.httpPort = freeTcpPort();
}

} // namespace vorn::test
