#include "platform/clock.h"

#include <QTest>

#include <qcorotask.h>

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
        auto task = [&]() -> QCoro::Task<> {
            co_await clock.sleep(2s);
            done = true;
        }();
        clock.advance(1999ms);
        QVERIFY(!done);
        clock.advance(1ms);
        QVERIFY(done);
    }
};

QTEST_GUILESS_MAIN(TestFakeClock)
#include "tst_fakeclock.moc"
