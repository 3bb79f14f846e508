#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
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

// Drop-ins for QTRY_VERIFY and QTRY_COMPARE: those wait in whole steps of
// 50 ms and sleep 10 ms between batches of events, so every wait costs at
// least a step and a long exchange with a peer in this process crawls. These
// check after every batch of events and report as QVERIFY and QCOMPARE do.
#define VORN_TRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                              \
    do {                                                                                                         \
        (void)::vorn::test::waitOnEvents([&]() -> bool { return bool(expr); }, timeout);                         \
        QVERIFY(expr);                                                                                           \
    } while (false)
#define VORN_TRY_VERIFY(expr) VORN_TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define VORN_TRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout)                                                    \
    do {                                                                                                         \
        (void)::vorn::test::waitOnEvents([&]() -> bool { return bool(expr); }, timeout);                         \
        QVERIFY2(expr, message);                                                                                 \
    } while (false)
#define VORN_TRY_VERIFY2(expr, message) VORN_TRY_VERIFY2_WITH_TIMEOUT(expr, message, 5000)
#define VORN_TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                                 \
    do {                                                                                                         \
        (void)::vorn::test::waitOnEvents([&]() -> bool { return bool((actual) == (expected)); }, timeout);       \
        QCOMPARE(actual, expected);                                                                              \
    } while (false)
#define VORN_TRY_COMPARE(actual, expected) VORN_TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)

