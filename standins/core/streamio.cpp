/*
 * Coroutine helpers for reading from a device under a time limit, plus closing and comparing. Both
 * readers loop over waitForData, which turns several device signals and a timer into a single
 * wake-up. They fix a deadline once and pass on only the time left, so a peer sending byte by byte
 * cannot extend it.
 */
#include "standins/core/streamio.h"

#include <QAbstractSocket>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <qcorosignal.h>

namespace vorn::standin {

namespace {

bool isOpenForReading(QIODevice* device)
{
    if (!device->isOpen() || !device->isReadable())
        return false;
    if (auto* socket = qobject_cast<QAbstractSocket*>(device))
        return socket->state() == QAbstractSocket::ConnectedState;
    if (auto* socket = qobject_cast<QLocalSocket*>(device))
        return socket->state() == QLocalSocket::ConnectedState;
    return true;
}

} // namespace

QCoro::Task<bool> waitForData(QIODevice* device, Millis limit)
{
    if (!isOpenForReading(device))
        co_return false;
    const qint64 before = device->bytesAvailable();
    LaterPtr<Waker> waker(new Waker);
    QObject::connect(device, &QIODevice::readyRead, waker.get(), &Waker::fire);
    QObject::connect(device, &QIODevice::readChannelFinished, waker.get(), &Waker::fire);
    QObject::connect(device, &QIODevice::aboutToClose, waker.get(), &Waker::fire);
    QObject::connect(device, &QObject::destroyed, waker.get(), &Waker::fire);
    if (auto* socket = qobject_cast<QAbstractSocket*>(device)) {
        QObject::connect(socket, &QAbstractSocket::disconnected, waker.get(), &Waker::fire);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, waker.get(), &Waker::fire);
    } else if (auto* socket = qobject_cast<QLocalSocket*>(device)) {
        QObject::connect(socket, &QLocalSocket::disconnected, waker.get(), &Waker::fire);
        QObject::connect(socket, &QLocalSocket::errorOccurred, waker.get(), &Waker::fire);
    }
    waker->fireAfter(limit);
    // The device may be deleted during the wait, so it is checked before use. The byte count, not
    // the signal that woke us, decides the result: going from 3 bytes to 5 is true, a close at 3
    // is false.
    QPointer<QIODevice> guard(device);
    co_await qCoro(waker.get(), &Waker::fired);
    co_return guard && device->bytesAvailable() > before;
}

QCoro::Task<std::optional<QByteArray>> readExactly(QIODevice* device, qint64 n, Millis limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Bytes already buffered are returned without waiting, even if the socket has since closed.
    while (device->bytesAvailable() < n) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            co_return std::nullopt;
        const bool more = co_await waitForData(device, left);
        if (!more)
            co_return std::nullopt;
    }
    co_return device->read(n);
}

QCoro::Task<std::optional<QByteArray>> readUntil(
    QIODevice* device, QByteArray terminator, qint64 maxBytes, Millis limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // peek consumes nothing, so a terminator split over two arrivals is still found on the
        // next pass. With "\r\n" and "abc\r\nxy" the match is at 3, five bytes are read and "xy"
        // stays.
        const QByteArray seen = device->peek(maxBytes);
        const qsizetype at = seen.indexOf(terminator);
        if (at >= 0)
            co_return device->read(at + terminator.size());
        if (seen.size() >= maxBytes)
            co_return std::nullopt;
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            co_return std::nullopt;
        const bool more = co_await waitForData(device, left);
        if (!more)
            co_return std::nullopt;
    }
}

namespace {

template <typename Socket, typename Disconnect> void lingerAndClose(Socket* socket, Disconnect disconnectNow)
{
    static constexpr Millis kLinger = 10s;
    QObject::connect(socket, &Socket::disconnected, socket, &QObject::deleteLater);
    // With the socket as context, the timer is dropped if the socket is deleted first.
    QTimer::singleShot(kLinger, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    disconnectNow();
    // A socket that was already unconnected emits no disconnected, so it is deleted here rather
    // than after the linger time.
    if (socket->state() == Socket::UnconnectedState)
        socket->deleteLater();
}

} // namespace

void closeAfterWriting(QAbstractSocket* socket)
{
    lingerAndClose(socket, [socket] { socket->disconnectFromHost(); });
}

void closeAfterWriting(QLocalSocket* socket)
{
    lingerAndClose(socket, [socket] { socket->disconnectFromServer(); });
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // The lengths are compared too, but every byte of the longer one is read.
    const qsizetype length = std::max(a.size(), b.size());
    // Missing bytes count as 0 below, so "a" and "a" followed by a zero byte differ only through
    // this starting 1.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

} // namespace vorn::standin
