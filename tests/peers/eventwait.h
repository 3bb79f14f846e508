#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace vorn::test {

// Runs the event loop until the condition holds, checking it after each
// batch of events rather than after fixed sleeps, so that an exchange of many
// round trips with a peer in this process is not slowed by the waiting; false
// after the limit.
inline bool waitOnEvents(const std::function<bool()>& condition, int limitMs = 5000)
{
    if (condition())
        return true;
    const QDeadlineTimer deadline(limitMs);
    // Wakes the loop now and then, so that the limit is seen when nothing happens.
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace vorn::test
