#pragma once

#include <QAbstractSocket>
#include <QObject>

namespace vorn::standin {

// Bytes carried since start: upload from the clients, download to them.
struct TrafficCounters {
    quint64 upload = 0;
    quint64 download = 0;
};

// Pipes two connected sockets both ways until either side closes, then
// closes the other once its pending bytes are written. It owns both sockets
// and deletes itself at the end.
class Relay : public QObject {
    Q_OBJECT
public:
    static void start(QAbstractSocket* client, QAbstractSocket* upstream, TrafficCounters* counters);

private:
    Relay(QAbstractSocket* client, QAbstractSocket* upstream, TrafficCounters* counters);
    void pump(QAbstractSocket* from, QAbstractSocket* to, quint64* counter);
    void closeBoth();
    void drain();
    void maybeFinish();

    QAbstractSocket* m_client;
    QAbstractSocket* m_upstream;
    TrafficCounters* m_counters;
    bool m_closing = false;
    bool m_draining = false;
    bool m_finished = false;
};

} // namespace vorn::standin
