/*
 * Tests the desktop status pane in two halves: the state that turns controller and VPN status into
 * texts, animation targets and a redraw count, and the functions that compute and paint its
 * backdrop. The state builds a signature from what the pane shows and redraws only when that
 * string changes, so frequent notifications cost nothing. The geometry functions depend only on
 * their arguments, which lets the tests compare exact points at chosen times. Painting goes into a
 * QImage, so no window is needed.
 */
#include "home/statuspane.h"
#include "home/statuspanebackdrop.h"

#include "peers/connectfixture.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vorn;
using namespace vorn::test;

namespace {

Location named(const QString& name)
{
    return Location(name, nlohmann::ordered_json::object());
}

QVariantMap statusMap(const QString& status, qint64 since = 0)
{
    QVariantMap map { { QStringLiteral("status"), status } };
    // A start of 0 leaves the key out entirely, which is how the tests describe a status without a
    // start time.
    if (since)
        map.insert(QStringLiteral("since"), since);
    return map;
}

// Filled by position, so the order must match the struct. The first and third colours are the ones
// blended at the top edge in the painter test.
const PaneBackdropColours kColours { QColor(0xF0, 0xF4, 0xF3), QColor(0xE8, 0xEE, 0xED), QColor(0xA0, 0xEF, 0xFF),
    QColor(0x00, 0x68, 0x74) };

} // namespace

class TestStatusPane : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ControllerFixture> m_fixture;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
    }
    void cleanup() { m_fixture.reset(); }

    void phases_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("glow");
        QTest::addColumn<double>("busy");
        QTest::addColumn<double>("level");
        QTest::newRow("stopped") << "stopped" << "disconnected" << "Не подключено" << 0.13 << 0.0 << 0.0;
        QTest::newRow("starting") << "starting" << "connecting" << "Подключаемся…" << 0.24 << 1.0 << 0.0;
        QTest::newRow("running") << "running" << "connected" << "Подключено" << 0.3 << 0.0 << 1.0;
        QTest::newRow("stopping") << "stopping" << "disconnecting" << "Отключаемся…" << 0.2 << 1.0 << 0.0;
        // An error has the same three targets as stopped; the phase, the text and failed() are
        // what set it apart.
        QTest::newRow("error") << "error" << "error" << "Ошибка подключения" << 0.13 << 0.0 << 0.0;
    }
    void phases()
    {
        QFETCH(QString, status);
        QFETCH(QString, phase);
        QFETCH(QString, text);
        QFETCH(double, glow);
        QFETCH(double, busy);
        QFETCH(double, level);
        DesktopStatusPaneState pane;
        // The controller is attached before the status arrives, so the values checked below come
        // from an update and not from the first reading.
        pane.setController(&m_fixture->controller());
        m_fixture->vpn().applyStatus(statusMap(status));
        QCOMPARE(pane.phaseName(), phase);
        QCOMPARE(pane.phaseText(), text);
        QCOMPARE(pane.shownStatus(), status);
        QCOMPARE(pane.glowTarget(), glow);
        QCOMPARE(pane.busyTarget(), busy);
        QCOMPARE(pane.levelTarget(), level);
        QCOMPARE(pane.failed(), status == "error");
        // The status map carries no start time here, and still a running tunnel must have a valid
        // timer start.
        QCOMPARE(pane.timerStart().isValid(), status == "running");
    }

    void redrawsOnlyWhenTheSignatureChanges()
    {
        AppController& c = m_fixture->controller();
        c.setLocations({ named("a"), named("b") });
        DesktopStatusPaneState pane;
        // Connected before the controller is set, so the signal sent while attaching is counted
        // too.
        QSignalSpy targets(&pane, &DesktopStatusPaneState::targetsChanged);
        pane.setController(&c);
        QCOMPARE(pane.redraws(), 1);
        QCOMPARE(pane.selectedName(), "a");
        // The parts are status, start time, selected location and tunnel mode. The mode is read
        // from the settings, so the test does not depend on its default.
        QCOMPARE(pane.signature(), "stopped|null|a|" + QString(c.settings().desktopTunMode() ? "true" : "false"));

        // A ping run notifies often; nothing the pane shows changes.
        for (int i = 0; i < 20; ++i) {
            c.pingsRef().insert("a", 40 + i);
            c.notify();
        }
        QCOMPARE(pane.redraws(), 1);

        m_fixture->vpn().applyStatus(statusMap("running", 1'767'225'000'000));
        QCOMPARE(pane.redraws(), 2);
        QCOMPARE(pane.timerStart().toMSecsSinceEpoch(), 1'767'225'000'000);
        // The same status and start give the same signature, so the count stays at 2. A start five
        // seconds later does change it and costs one redraw.
        m_fixture->vpn().applyStatus(statusMap("running", 1'767'225'000'000));
        QCOMPARE(pane.redraws(), 2);
        m_fixture->vpn().applyStatus(statusMap("running", 1'767'225'005'000));
        QCOMPARE(pane.redraws(), 3);
        // The phase did not change with the start time: the levels stay.
        QCOMPARE(targets.size(), 2);

        c.settings().setSelectedLocation(QStringLiteral("b"));
        c.notify();
        QCOMPARE(pane.redraws(), 4);
        QCOMPARE(pane.selectedName(), "b");

        // The current value is read and flipped, so the signature changes whichever mode is the
        // default.
        const bool tun = c.settings().desktopTunMode();
        c.settings().setDesktopMode(!tun);
        c.notify();
        QCOMPARE(pane.redraws(), 5);
        QCOMPARE(pane.tunMode(), !tun);
    }

    void runningWithoutStartCountsFromDrawing()
    {
        DesktopStatusPaneState pane;
        pane.setController(&m_fixture->controller());
        m_fixture->vpn().applyStatus(statusMap("running"));
        // With no start given, the timer counts from the clock's present time. The test never
        // advances the fake clock, so the two values can be compared exactly.
        QCOMPARE(pane.timerStart().toMSecsSinceEpoch(), m_fixture->clock().nowMs());
        QVERIFY(!pane.hasSelection());
    }

    void backdropLoopsSeamlessly()
    {
        const QSizeF size(520, 700);
        for (double glow : { 0.13, 0.3 }) {
            // The first value is the time. Everything else is equal at 0 and 60, so a difference
            // in the outlines would be a visible jump where the loop restarts.
            const PaneBackdropLevels start { 0, glow, 0.5, 1 };
            const PaneBackdropLevels end { 60, glow, 0.5, 1 };
            for (int band = 0; band < 2; ++band) {
                const QPolygonF a = paneWaveBand(band, size, start).outline;
                const QPolygonF b = paneWaveBand(band, size, end).outline;
                // 81 points along the wave plus the two bottom corners that close the shape.
                QCOMPARE(a.size(), 83);
                for (qsizetype i = 0; i < a.size(); ++i)
                    QVERIFY2(std::abs(a[i].y() - b[i].y()) < 1e-6, qPrintable(QStringLiteral("band %1 point %2").arg(band).arg(i)));
            }
            for (int i = 0; i < kPaneLobeCount; ++i) {
                const QPolygonF a = paneLobe(i, size, start);
                const QPolygonF b = paneLobe(i, size, end);
                // 96 steps around the lobe plus the first point repeated at the end.
                QCOMPARE(a.size(), 97);
                for (qsizetype j = 0; j < a.size(); ++j)
                    QVERIFY(QLineF(a[j], b[j]).length() < 1e-6);
            }
        }
    }

    void backdropGeometry()
    {
        const QSizeF size(400, 600);
        const PaneGlow glow = paneGlow(size, { 0, 0.3, 1, 1 });
        // For 400 × 600 the centre lies at half the width and 0.4 of the height: 200 and 240. The
        // radius is 260.
        QCOMPARE(glow.centre, QPointF(200, 240));
        QCOMPARE(glow.radius, 400 * 0.65);
        QVERIFY(std::abs(glow.opacity - 0.32) < 1e-9);

        // Shape 0 at t = 0: centre (0.14 w + 18 sin 0, 0.2 h + 14 cos 0), radius 46 × 1.06.
        const QPolygonF lobe = paneLobe(0, size, { 0, 0.13, 0, 0 });
        // The first point lies straight to the right of the centre. The centre is (56, 120 + 14)
        // and the distance 46 × 1.06 × 1.1 = 53.636, so the point is about (109.64, 134).
        const double d = 46 * 1.06 * (1 + 0.1 * std::cos(0.0));
        QVERIFY(QLineF(lobe.first(), QPointF(56 + d, 134)).length() < 1e-9);
        QCOMPARE(lobe.first(), lobe.last());

        // The front band sits on (1 − g) h with amplitude L = 11 b + 7 + 3 c.
        const PaneWaveBand front = paneWaveBand(1, size, { 0, 0.2, 1, 0 });
        QCOMPARE(front.outline.first(), QPointF(0, 600));
        QCOMPARE(front.outline.last(), QPointF(400, 600));
        // With g = 0.2, b = 1 and c = 0 the band rests at 0.8 × 600 = 480 and its amplitude is 11
        // + 7 = 18, so the highest crest is at 462.
        QVERIFY(std::abs(front.top - (480 - 18)) < 1e-9);
        // Point 0 is the bottom corner, so point 1 is the left end of the wave, which at time 0
        // sits on the resting line.
        QVERIFY(std::abs(front.outline[1].y() - 480) < 1e-9);
        QVERIFY(std::abs(front.opacity - 0.22) < 1e-9);
        const PaneWaveBand back = paneWaveBand(0, size, { 0, 0.2, 1, 0 });
        // The back band rests 0.035 of the height further up and swings 0.8 as far: 459 − 14.4 =
        // 444.6.
        QVERIFY(std::abs(back.top - ((1 - 0.2 - 0.035) * 600 - 0.8 * 18)) < 1e-9);
    }

    void paintersDraw()
    {
        QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            paintPaneBackdrop(painter, image.size(), { 0, 0.13, 0, 0 }, kColours);
        }
        // The top takes the low container moved 10 % toward the primary container.
        const QColor top = image.pixelColor(3, 1);
        // The red channel moves from 240 toward 160 by a tenth, which gives 232. The tolerance of
        // 2 allows for rounding but would still reject the unblended 240.
        QVERIFY(std::abs(top.red() - (0xF0 + (0xA0 - 0xF0) * 0.1)) <= 2);
        // The bottom edge lies under both wave bands: darker than the background.
        QVERIFY(qGray(image.pixel(200, 598)) < qGray(kColours.surfaceContainer.rgb()));

        QImage arc(100, 100, QImage::Format_ARGB32_Premultiplied);
        arc.fill(Qt::transparent);
        {
            QPainter painter(&arc);
            paintBusyArc(painter, arc.size(), Qt::red);
        }
        // Clockwise from 3 o'clock: nearly clear at the start, strong by 9 o'clock, empty at 1 o'clock.
        QVERIFY(qAlpha(arc.pixel(97, 52)) < 60);
        // The image is 100 pixels wide and y grows downward: (97, 52) is just past 3 o'clock, (3,
        // 50) is 9 o'clock and (72, 10) about 1 o'clock. The image started transparent, so the
        // alpha read is the arc's own.
        QVERIFY(qAlpha(arc.pixel(3, 50)) > 120);
        QCOMPARE(qAlpha(arc.pixel(72, 10)), 0);
    }
};

QTEST_GUILESS_MAIN(TestStatusPane)
#include "tst_statuspane.moc"
