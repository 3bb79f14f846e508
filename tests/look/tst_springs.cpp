/*
 * Checks spring motion both as a function of time and as a value stepped frame by frame. Two tests
 * sample SpringSimulation directly, for overshoot, settling time and agreement between position
 * and velocity. The last one drives a SpringFollower by hand with its frame timer off, so time
 * passes only through advance.
 */
#include "look/springsimulation.h"

#include <QTest>

#include <cmath>

using namespace vorn;

// Lets a SpringDescription travel through the test table, whose cells are stored by meta type.
Q_DECLARE_METATYPE(vorn::SpringDescription)

class TestSprings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appSprings_data()
    {
        QTest::addColumn<SpringDescription>("spring");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("overshoots");
        QTest::newRow("standard") << AppSprings::kStandard << 0.78 << true;
        QTest::newRow("fast") << AppSprings::kFast << 0.6 << true;
        QTest::newRow("pressIn") << AppSprings::kPressIn << 1.0 << false;
        QTest::newRow("pressOut") << AppSprings::kPressOut << 0.8 << true;
    }
    void appSprings()
    {
        QFETCH(SpringDescription, spring);
        QFETCH(double, ratio);
        QFETCH(bool, overshoots);
        QVERIFY(std::abs(spring.dampingRatio() - ratio) < 1e-9);

        const SpringSimulation sim(spring, 0, 1);
        QCOMPARE(sim.x(0), 0.0);
        QVERIFY(std::abs(sim.dx(0)) < 1e-9);
        double peak = 0;
        double settledAt = -1;
        // Samples three seconds in 1 ms steps. settledAt keeps the first moment isDone holds; if
        // that never happens it stays -1 and fails the check below.
        for (double t = 0; t < 3; t += 0.001) {
            peak = std::max(peak, sim.x(t));
            if (settledAt < 0 && sim.isDone(t))
                settledAt = t;
        }
        // The 1e-4 margin keeps rounding from counting as overshoot. At ratio 1.0 the curve must
        // approach 1 without passing it.
        QCOMPARE(peak > 1 + 1e-4, overshoots);
        QVERIFY2(settledAt > 0 && settledAt < 1.0, qPrintable(QString::number(settledAt)));
        QVERIFY(sim.isDone(2.0));
    }

    void velocityMatchesPosition_data()
    {
        QTest::addColumn<SpringDescription>("spring");
        QTest::newRow("under") << AppSprings::kStandard;
        QTest::newRow("critical") << AppSprings::kPressIn;
        QTest::newRow("over") << SpringDescription { 1, 100, 40 };
    }
    void velocityMatchesPosition()
    {
        QFETCH(SpringDescription, spring);
        const SpringSimulation sim(spring, 0.86, 1, 2.0);
        QVERIFY(std::abs(sim.x(0) - 0.86) < 1e-12);
        QVERIFY(std::abs(sim.dx(0) - 2.0) < 1e-9);
        for (double t = 0.01; t < 0.5; t += 0.05) {
            const double h = 1e-6;
            // A central difference estimates the slope from the positions on both sides of t.
            // Starting at 0.01 keeps t - h above zero.
            const double numeric = (sim.x(t + h) - sim.x(t - h)) / (2 * h);
            QVERIFY(std::abs(numeric - sim.dx(t)) < 1e-4);
        }
    }

    void followerSettlesOnTheTarget()
    {
        SpringFollower follower;
        // Without this the timer could add steps of its own between the manual ones.
        follower.setFrameTimerEnabled(false);
        follower.setSpring(AppSprings::kFast);
        follower.jumpTo(0.86);
        follower.setTarget(1);
        QVERIFY(follower.isRunning());
        double peak = 0;
        int frames = 0;
        // The cap of 200 frames, 3.2 s at 16 ms, stops the loop if the spring never settles; the
        // time check further down is stricter, at most 62 frames.
        while (follower.isRunning() && frames < 200) {
            follower.advance(16);
            peak = std::max(peak, follower.value());
            ++frames;
        }
        QVERIFY(!follower.isRunning());
        QCOMPARE(follower.value(), 1.0);
        QVERIFY(peak > 1.0); // the fast spring overshoots a little
        QVERIFY(frames * 16 < 1000);

        // A new target starts from where the value is, at rest.
        follower.setTarget(0);
        follower.advance(16);
        // One 16 ms frame must move the value off 1 yet leave it above 0.5, so a jump straight to
        // the new target fails.
        QVERIFY(follower.value() < 1.0 && follower.value() > 0.5);
    }
};

QTEST_GUILESS_MAIN(TestSprings)
#include "tst_springs.moc"
