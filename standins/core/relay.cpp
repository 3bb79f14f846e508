/*
 * Two raw sockets are joined by a relay that runs entirely on Qt signals. Arriving data and
 * finished writes both lead to pump, which copies in one direction and adds to the shared
 * counters. The first disconnect or error sets m_closing, and from then on each pump also runs
 * drain, so leftover bytes keep moving. Once both sockets are unconnected, maybeFinish schedules
 * the deletion, which takes the sockets along as children.
 */
#include "standins/core/relay.h"

namespace vorn::standin {

namespace {

// Reading stops while the other side still has this much to send, so a slow
// reader slows the sender down instead of filling memory.
constexpr qint64 kPendingLimit = 1024 * 1024;

} // namespace

void Relay::start(QAbstractSocket* client, QAbstractSocket* upstream, TrafficCounters* counters)
{
    new Relay(client, upstream, counters);
}

Relay::Relay(QAbstractSocket* client, QAbstractSocket* upstream, TrafficCounters* counters)
    : m_client(client)
    , m_upstream(upstream)
    , m_counters(counters)
{
    client->setParent(this);
    upstream->setParent(this);
    client->setReadBufferSize(256 * 1024);
    upstream->setReadBufferSize(256 * 1024);
    auto up = [this] { pump(m_client, m_upstream, &m_counters->upload); };
    auto down = [this] { pump(m_upstream, m_client, &m_counters->download); };
    connect(client, &QIODevice::readyRead, this, up);
    connect(upstream, &QIODevice::readyRead, this, down);
    // Finished writes restart the opposite read: data left unread at the pending limit may bring
    // no new readyRead, so without this the transfer could stall.
    connect(upstream, &QIODevice::bytesWritten, this, up);
    connect(client, &QIODevice::bytesWritten, this, down);
    connect(client, &QAbstractSocket::disconnected, this, &Relay::closeBoth);
    connect(upstream, &QAbstractSocket::disconnected, this, &Relay::closeBoth);
    connect(client, &QAbstractSocket::errorOccurred, this, &Relay::closeBoth);
    connect(upstream, &QAbstractSocket::errorOccurred, this, &Relay::closeBoth);
    // Bytes that came with the handshake are already waiting.
    up();
    down();
    // A socket that dropped before the connections above were made will not emit disconnected
    // again, so its state is checked by hand.
    if (client->state() != QAbstractSocket::ConnectedState || upstream->state() != QAbstractSocket::ConnectedState)
        closeBoth();
}

void Relay::pump(QAbstractSocket* from, QAbstractSocket* to, quint64* counter)
{
    // The limit is tested before each read, so it can be passed by one chunk: with 1,048,575 bytes
    // pending, another 65,536 still go in, giving 1,114,111.
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kPendingLimit
        && to->state() == QAbstractSocket::ConnectedState) {
        const QByteArray chunk = from->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        to->write(chunk);
        *counter += quint64(chunk.size());
    }
    // drain calls pump itself; m_draining keeps that from recursing.
    if (m_closing && !m_draining)
        drain();
}

void Relay::closeBoth()
{
    if (m_closing)
        return;
    m_closing = true;
    drain();
}

void Relay::drain()
{
    // What one side sent before it closed still goes across; each side is
    // closed once nothing more is coming for it.
    m_draining = true;
    pump(m_client, m_upstream, &m_counters->upload);
    pump(m_upstream, m_client, &m_counters->download);
    // A side stays open while the other still holds unread bytes for it; its next bytesWritten
    // comes back here through pump. disconnectFromHost sends what is already queued before
    // closing.
    if (m_client->bytesAvailable() == 0 || m_upstream->state() != QAbstractSocket::ConnectedState)
        m_upstream->disconnectFromHost();
    if (m_upstream->bytesAvailable() == 0 || m_client->state() != QAbstractSocket::ConnectedState)
        m_client->disconnectFromHost();
    m_draining = false;
    maybeFinish();
}

void Relay::maybeFinish()
{
    if (m_finished)
        return;
    if (m_client->state() == QAbstractSocket::UnconnectedState
        && m_upstream->state() == QAbstractSocket::UnconnectedState) {
        m_finished = true;
        disconnect(m_client, nullptr, this, nullptr);
        disconnect(m_upstream, nullptr, this, nullptr);
        deleteLater();
        return;
    }
    // drain can get here many times, and the unique connection keeps maybeFinish from being
    // attached twice.
    connect(m_client, &QAbstractSocket::stateChanged, this, &Relay::maybeFinish, Qt::UniqueConnection);
    connect(m_upstream, &QAbstractSocket::stateChanged, this, &Relay::maybeFinish, Qt::UniqueConnection);
}

} // namespace vorn::standin
