#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QIODevice>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <qcorotask.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace vorn::standin {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// A coroutine nobody awaits: it starts at once and frees itself when done.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { }
    };
};

// Sockets are let go with deleteLater: a coroutine may be resumed from one of
// their own signals.
struct LaterDeleter {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};
template <typename T> using LaterPtr = std::unique_ptr<T, LaterDeleter>;

// Settles once: when the device has more to read, closes or fails, or the
// time runs out.
class Waker : public QObject {
    Q_OBJECT
public:
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }
    bool hasFired() const { return m_fired; }
    // Fires when the limit passes, unless something fired it first.
    void fireAfter(Millis limit)
    {
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &Waker::fire, Qt::UniqueConnection);
        m_limit.start(limit);
    }

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
    QTimer m_limit;
};

// Waits for the device to have more bytes than now; false when it closed or
// the limit passed first.
QCoro::Task<bool> waitForData(QIODevice* device, Millis limit);

// Exactly n bytes, or none when the peer closes or is too slow.
QCoro::Task<std::optional<QByteArray>> readExactly(QIODevice* device, qint64 n, Millis limit);

// Everything up to and including the terminator, at most maxBytes; none when
// it does not come in time, the peer closes or the limit of bytes is passed.
// Bytes after the terminator stay in the device.
QCoro::Task<std::optional<QByteArray>> readUntil(
    QIODevice* device, QByteArray terminator, qint64 maxBytes, Millis limit);

// Lets the socket send what it still holds, then closes and deletes it; a
// peer that does not read is cut off after a while.
void closeAfterWriting(QAbstractSocket* socket);
void closeAfterWriting(QLocalSocket* socket);

// Compares without leaking where the first difference is.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace vorn::standin
