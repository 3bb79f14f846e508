#pragma once

#include "standins/core/corelog.h"
#include "standins/core/nativeconfig.h"
#include "standins/core/relay.h"
#include "standins/core/streamio.h"

#include <QObject>
#include <QTcpServer>

namespace vorn::standin {

// The local API the manager reads the traffic totals from: GET /connections,
// only with the configuration's bearer secret.
class ClashApi : public QObject {
    Q_OBJECT
public:
    ClashApi(ApiEntry entry, const TrafficCounters* counters, const CoreLog* log, QObject* parent = nullptr);

    bool listen(QString* error);

private:
    Detached serve(QTcpSocket* client);

    ApiEntry m_entry;
    const TrafficCounters* m_counters;
    const CoreLog* m_log;
    QTcpServer m_server;
};

} // namespace vorn::standin
