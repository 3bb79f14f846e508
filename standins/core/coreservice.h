#pragma once

#include "standins/core/clashapi.h"
#include "standins/core/corelog.h"
#include "standins/core/nativeconfig.h"
#include "standins/core/proxyinbound.h"
#include "standins/core/relay.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vorn::standin {

// The line the core prints once every inbound listens; the helper waits
// for it before it reports a run as up.
inline constexpr auto kStartedLine = "core started";

// A running configuration: its inbounds, its API and the traffic totals.
class CoreService : public QObject {
    Q_OBJECT
public:
    CoreService(CoreConfig config, const CoreLog* log, QObject* parent = nullptr);

    // Opens every listener; on the first failure closes them all and gives
    // the reason.
    bool start(QString* error);

private:
    CoreConfig m_config;
    const CoreLog* m_log;
    TrafficCounters m_counters;
    std::vector<std::unique_ptr<ProxyInbound>> m_inbounds;
    std::unique_ptr<ClashApi> m_api;
};

// `vorn __run-core-file FILE`: the process's exit code.
int runCoreFile(const QString& path);

} // namespace vorn::standin
