#pragma once

#include "standins/core/corelog.h"
#include "standins/core/dialer.h"
#include "standins/core/nativeconfig.h"
#include "standins/core/relay.h"
#include "standins/core/streamio.h"

#include <QObject>
#include <QTcpServer>

namespace vorn::standin {

inline constexpr Millis kRequestLimit = 30s;

// One SOCKS5 or HTTP inbound: takes connections, applies the inbound's
// rules to each destination and carries the allowed ones.
class ProxyInbound : public QObject {
    Q_OBJECT
public:
    ProxyInbound(InboundEntry entry, const CoreConfig* config, TrafficCounters* counters, const CoreLog* log,
        QObject* parent = nullptr);

    // False with the reason when the address cannot be bound.
    bool listen(QString* error);
    QString name() const;

private:
    Detached serveSocks(QTcpSocket* client);
    Detached serveHttp(QTcpSocket* client);

    // Routes the destination and connects to it; a blocked one fails with
    // Failure::Blocked.
    QCoro::Task<DialResult> connectFor(HostPort target);
    // What the rules say for a destination: block (none), or the hops to
    // cross (empty for direct).
    std::optional<std::vector<Hop>> decide(const HostPort& target) const;
    QString describe(const HostPort& target, const std::optional<std::vector<Hop>>& route) const;

    InboundEntry m_entry;
    const CoreConfig* m_config;
    TrafficCounters* m_counters;
    const CoreLog* m_log;
    QTcpServer m_server;
};

} // namespace vorn::standin
