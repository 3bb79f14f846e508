/*
 * Drives the session timer, the traffic strip and the traffic panel with a scripted byte counter
 * and a clock moved by hand. Each test attaches a state object to the fixture's controller, and
 * the traffic tests also install the fake source in its poller. They set the next answer, advance
 * the clock, then compare the texts, rates and number of polls. The source goes in before polling
 * begins, because the first poll follows at once when the strip is set running or the tunnel
 * starts.
 */
#include "look/locationdisplay.h"
#include "home/sessiontimer.h"
#include "home/trafficpoller.h"
#include "home/trafficreadouts.h"

#include "peers/connectfixture.h"

#include <QTest>

#include <qcorosignal.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Answers the polls from a script; while held, answers wait for release().
class FakeTotals : public QObject {
    Q_OBJECT
public:
    std::optional<TrafficTotals> next;
    bool held = false;
    int calls = 0;

    TrafficPoller::Source source()
    {
        return [this]() -> QCoro::Task<std::optional<TrafficTotals>> {
            ++calls;
            // The answer is copied before any wait, so a held poll returns the counters as they
            // stood when it was asked, even if the script changes meanwhile. After the wait only
            // this local is read, not the lambda's capture.
            const std::optional<TrafficTotals> answer = next;
            // With held off nothing suspends, so the answer is there by the time the clock call
            // returns and tests can compare texts straight away.
            if (held)
                co_await qCoro(this, &FakeTotals::released);
            co_return answer;
        };
    }
    // Wakes just the polls already waiting; the signal is not remembered for a later one.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

void setStatus(ControllerFixture& fixture, const QString& status)
{
    fixture.vpn().applyStatus(QVariantMap { { QStringLiteral("status"), status } });
}

} // namespace

class TestTrafficReadouts : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ControllerFixture> m_fixture;
    // Created in init() and deleted by hand in cleanup(). The state objects that use its source
    // are locals of the tests, so they are gone before it is.
    FakeTotals* m_totals = nullptr;

    void answer(qint64 rx, qint64 tx) { m_totals->next = TrafficTotals { rx, tx }; }
    // One second is the polling step: while polling is on, the tests expect exactly one more call
    // per tick.
    void tick() { m_fixture->clock().advance(1s); }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_totals = new FakeTotals;
    }
    void cleanup()
    {
        delete m_totals;
        m_fixture.reset();
    }

    void timerText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("1h 2m 3s") << qint64(3723) << "01:02:03";
        // Hours are not wrapped into days or cut to two digits.
        QTest::newRow("125 hours") << qint64(125 * 3600) << "125:00:00";
        // A start time later than the clock gives a negative duration, which shows as zero.
        QTest::newRow("ahead of the clock") << qint64(-5) << "00:00:00";
    }
    void timerText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(sessionTimerText(std::chrono::seconds(seconds)), expected);
        // No duration gives a blank, which keeps "not connected" distinct from a session that has
        // just begun at 00:00:00.
        QCOMPARE(sessionTimerText(std::nullopt), " ");
    }

    void timerTicksOnlyInForeground()
    {
        AppController& c = m_fixture->controller();
        SessionTimerState timer;
        timer.setController(&c);
        QCOMPARE(timer.text(), " ");
        // The start lies 3723 s back, which is 1 h 2 min 3 s, so the text is right before the
        // first tick.
        timer.setConnectedAt(c.clock()->now().addSecs(-3723));
        QCOMPARE(timer.text(), "01:02:03");
        tick();
        QCOMPARE(timer.text(), "01:02:04");

        c.lifecycle()->setState(Qt::ApplicationHidden);
        QVERIFY(!timer.isTicking());
        // The text stays frozen while hidden. On return it is worked out from the start time
        // again, not counted on by ticks: 3724 s plus the 10 s away is 01:02:14.
        m_fixture->clock().advance(10s);
        QCOMPARE(timer.text(), "01:02:04");
        c.lifecycle()->setState(Qt::ApplicationActive);
        QCOMPARE(timer.text(), "01:02:14");
        QVERIFY(timer.isTicking());
        timer.setConnectedAt({});
        QCOMPARE(timer.text(), " ");
    }

    void stripTakesBaselineThenRates()
    {
        TrafficStripState strip;
        strip.setController(&m_fixture->controller());
        strip.poller()->setSource(m_totals->source());
        answer(5000, 3000);
        strip.setRunning(true);
        QCOMPARE(m_totals->calls, 1);
        // One answer gives no rate yet, so the rates stay dashes, while the total already counts
        // from this baseline and shows zero.
        QCOMPARE(strip.downText(), "—");
        QCOMPARE(strip.upText(), "—");
        QCOMPARE(strip.totalText(), "0 КБ");

        // The differences over one second are 2048 and 1024 bytes, giving 2 and 1 КБ/с and 3072
        // bytes, or 3 КБ, in total.
        answer(5000 + 2048, 3000 + 1024);
        tick();
        QCOMPARE(strip.downText(), "2 КБ/с");
        QCOMPARE(strip.upText(), "1 КБ/с");
        QCOMPARE(strip.totalText(), "3 КБ");

        // A new tunnel's counter starts below the last one.
        answer(100, 50);
        // Down falls from 7048 to 100; the rate must come out as 0, not as a negative number.
        tick();
        QCOMPARE(strip.downRate(), 0);
        QCOMPARE(strip.upRate(), 0);

        // No answer keeps what is shown.
        m_totals->next.reset();
        tick();
        QCOMPARE(strip.downRate(), 0);
        // One poll at the start and one for each of the three ticks; the poll without an answer
        // counts too.
        QCOMPARE(m_totals->calls, 4);
    }

    void stripStoppedAndBackground()
    {
        AppController& c = m_fixture->controller();
        TrafficStripState strip;
        strip.setController(&c);
        strip.poller()->setSource(m_totals->source());
        answer(1000, 1000);
        tick();
        QCOMPARE(m_totals->calls, 0);
        QCOMPARE(strip.totalText(), "—");

        strip.setRunning(true);
        // Down grows by 1024000 - 1000 = 1023000 bytes while up stays the same.
        answer(1024 * 1000, 1000);
        tick();
        QVERIFY(strip.bytesMoved() > 0);

        // Back from the background the bytes count from a new baseline.
        c.lifecycle()->setState(Qt::ApplicationHidden);
        const int calls = m_totals->calls;
        m_fixture->clock().advance(5s);
        QCOMPARE(m_totals->calls, calls);
        c.lifecycle()->setState(Qt::ApplicationActive);
        // Coming back polls at once instead of waiting for the next second, and that answer is the
        // new baseline, hence zero bytes and a dash.
        QCOMPARE(m_totals->calls, calls + 1);
        QCOMPARE(strip.bytesMoved(), 0);
        QCOMPARE(strip.downText(), "—");

        strip.setRunning(false);
        QCOMPARE(strip.downText(), "—");
        QCOMPARE(strip.totalText(), "—");
        m_fixture->clock().advance(5s);
        QCOMPARE(m_totals->calls, calls + 1);
    }

    void stripDropsLateAnswer()
    {
        TrafficStripState strip;
        strip.setController(&m_fixture->controller());
        strip.poller()->setSource(m_totals->source());
        m_totals->held = true;
        answer(4096, 4096);
        strip.setRunning(true);
        // Stopped while the first poll is still waiting. When release() lets the answer through,
        // it must not bring figures back to a stopped strip.
        strip.setRunning(false);
        m_totals->release();
        QCOMPARE(strip.totalText(), "—");
        QVERIFY(!strip.bytesMoved());
    }

    void panelFollowsWindowAndTunnel()
    {
        TrafficPanelState panel;
        // Hidden before the controller is attached, so the running tunnel alone does not start the
        // polling.
        panel.setWindowVisible(false);
        panel.setController(&m_fixture->controller());
        panel.poller()->setSource(m_totals->source());
        QCOMPARE(panel.downText(), "—");
        answer(10000, 2000);
        setStatus(*m_fixture, "running");
        m_fixture->clock().advance(3s);
        QCOMPARE(m_totals->calls, 0);

        panel.setWindowVisible(true);
        QCOMPARE(m_totals->calls, 1);
        // The first answer shows the tunnel's total only.
        QCOMPARE(panel.totalText(), formatBytes(12000));
        // Unlike the strip, the panel shows a zero rate after its first answer, and its total is
        // the tunnel's whole count, 10000 + 2000, not the bytes since a baseline.
        QCOMPARE(panel.downText(), "0 КБ/с");
        answer(10000 + 3072, 2000 + 1024);
        tick();
        QCOMPARE(m_totals->calls, 2);
        QCOMPARE(panel.downText(), "3 КБ/с");
        QCOMPARE(panel.upText(), "1 КБ/с");

        // Other notifications of the tunnel do not restart the poll.
        setStatus(*m_fixture, "running");
        QCOMPARE(m_totals->calls, 2);
        m_totals->next.reset();
        tick();
        // A poll without an answer leaves the last rate on show.
        QCOMPARE(panel.downText(), "3 КБ/с");

        setStatus(*m_fixture, "stopped");
        QCOMPARE(panel.downText(), "—");
        QCOMPARE(panel.totalText(), "—");
        QCOMPARE(panel.sessionBytes(), 0);
        const int calls = m_totals->calls;
        m_fixture->clock().advance(3s);
        QCOMPARE(m_totals->calls, calls);

        answer(512, 512);
        setStatus(*m_fixture, "running");
        // Stopping cleared the old counters, so 512 + 512 bytes read as a fresh 1 КБ, and the drop
        // from 13072 does not enter the rate.
        QCOMPARE(panel.totalText(), "1 КБ");
        QCOMPARE(panel.downRate(), 0);
    }

    void panelStopsInBackground()
    {
        AppController& c = m_fixture->controller();
        TrafficPanelState panel;
        panel.setController(&c);
        panel.poller()->setSource(m_totals->source());
        answer(1, 1);
        setStatus(*m_fixture, "running");
        // The window's visibility is not set in this test, so this also shows that a panel counts
        // as visible by default.
        QCOMPARE(m_totals->calls, 1);
        c.lifecycle()->setState(Qt::ApplicationHidden);
        m_fixture->clock().advance(4s);
        QCOMPARE(m_totals->calls, 1);
        c.lifecycle()->setState(Qt::ApplicationActive);
        QCOMPARE(m_totals->calls, 2);
    }
};

// The state objects are tested without any window, so a core application is enough.
QTEST_GUILESS_MAIN(TestTrafficReadouts)
#include "tst_trafficreadouts.moc"
