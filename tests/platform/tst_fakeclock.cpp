/*
 * Checks timers and sleeps on two clocks: FakeClock, whose time moves when a test calls advance(),
 * and SystemClock, whose timers run in real time. The fake-clock tests start a timer or a sleep,
 * advance, then read what fired, without waiting. The system-clock test runs once per data row and
 * has to spin the event loop for its check.
 */
#include "platform/clock.h"

#include <QTest>

#include <qcorotask.h>

#include <limits>

using namespace vorn;
using namespace std::chrono_literals;

class TestFakeClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firesDueTimersInOrder()
    {
        FakeClock clock(1000);
        QStringList fired;
        auto a = clock.createTimer();
        auto b = clock.createTimer();
        a->setSingleShot(true);
        connect(a.get(), &ClockTimer::timeout, this, [&] { fired << QStringLiteral("a@%1").arg(clock.nowMs()); });
        connect(b.get(), &ClockTimer::timeout, this, [&] { fired << QStringLiteral("b@%1").arg(clock.nowMs()); });
        a->start(300ms);
        b->start(200ms);
        clock.advance(500ms);
        // a is due once, at 1000 + 300. b repeats at 1200 and 1400, and its next turn at 1600 lies
        // past the end at 1500. The handlers see each due time rather than 1500, so advance() has
        // to step the time from timer to timer.
        QCOMPARE(fired, QStringList({"b@1200", "a@1300", "b@1400"}));
        QCOMPARE(clock.nowMs(), 1500);
        QVERIFY(!a->isActive());
        b->stop();
        clock.advance(1s);
        QCOMPARE(fired.size(), 3);
    }

    void sleepCompletesOnAdvance()
    {
        FakeClock clock;
        bool done = false;
        // The coroutine reads its captures after the first wait: the lambda
        // must outlive it, so it is named rather than called as a temporary.
        auto sleeper = [&]() -> QCoro::Task<> {
            co_await clock.sleep(2s);
            done = true;
        };
        auto task = sleeper();
        // One millisecond short of the 2 s sleep, so that the next step tests the exact boundary.
        clock.advance(1999ms);
        QVERIFY(!done);
        clock.advance(1ms);
        QVERIFY(done);
    }

    void fakeTimerPastTheEndOfTimeNeverFires()
    {
        FakeClock clock;
        auto timer = clock.createTimer();
        int fired = 0;
        connect(timer.get(), &ClockTimer::timeout, this, [&] { ++fired; });
        // Added to the current time this interval can overflow, and a wrapped due time would look
        // long past. The million hours below are only 3.6e12 ms.
        timer->start(Millis::max());
        clock.advance(std::chrono::hours(1'000'000));
        QCOMPARE(fired, 0);
        QVERIFY(timer->isActive());
    }

    // A real timer longer than QTimer's int of milliseconds neither fires at
    // once (2^32 ms + 5 ms wraps to 5 ms) nor is refused (2^31 ms wraps negative).
    void systemTimerLongerThanAnIntWaitsInSteps_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("singleShot");
        QTest::newRow("2^32 + 5 ms, periodic") << qint64(4294967301LL) << false;
        QTest::newRow("2^31 ms, single shot") << qint64(2147483648LL) << true;
        QTest::newRow("the longest interval") << std::numeric_limits<qint64>::max() << false;
    }

    void systemTimerLongerThanAnIntWaitsInSteps()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, singleShot);
        SystemClock clock;
        auto timer = clock.createTimer();
        timer->setSingleShot(singleShot);
        int fired = 0;
        connect(timer.get(), &ClockTimer::timeout, this, [&] { ++fired; });
        timer->start(Millis(ms));
        QVERIFY(timer->isActive());
        // Well over the 5 ms that the first row would shrink to if its interval wrapped.
        QTest::qWait(60);
        QCOMPARE(fired, 0);
        QVERIFY(timer->isActive());
        timer->stop();
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(TestFakeClock)
#include "tst_fakeclock.moc"
