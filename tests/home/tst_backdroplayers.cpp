// The animated backdrops cost a frame only what moves: the pane's and the
// phone home's pictures are painted once and their shapes moved by
// transforms while the clock runs, in the real window of each layout; their
// layers add up to the one-pass picture; and the clock stands still while
// the window is hidden or the settings page covers the home page.
#include "home/homebackdrop.h"
#include "home/statuspanebackdrop.h"
#include "look/driftclock.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"

#include "peers/animationclock.h"
#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr double kPi = std::numbers::pi;

struct LobeRow {
    double radius;
    int lobes;
};
// The shapes' radius and lobes, as the pane draws them.
constexpr LobeRow kLobeRows[] = { { 46, 8 }, { 34, 6 }, { 54, 9 }, { 30, 7 }, { 22, 6 }, { 26, 8 } };

} // namespace

class TestBackdropLayers : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<AppWindow> m_app;

private Q_SLOTS:
    // The drift's clock moves once a step, repeats, stands still while
    // paused and goes on from where it stood.
    void driftClockSteps()
    {
        AnimationClock& time = useAnimationClock();
        DriftClock clock;
        clock.setDuration(1000);
        clock.setStep(100);
        QSignalSpy moved(&clock, &DriftClock::valueChanged);
        clock.setRunning(true);
        time.skip(std::chrono::milliseconds(1050), nullptr);
        // 63 frames, ten steps.
        QVERIFY2(moved.size() >= 9 && moved.size() <= 11, qPrintable(QString::number(moved.size())));
        QVERIFY2(clock.value() < 0.15, qPrintable(QString::number(clock.value()))); // round again
        time.skip(std::chrono::milliseconds(400), nullptr);
        const double at = clock.value();
        QVERIFY(std::abs(at - 0.5) < 0.15);
        clock.setPaused(true);
        moved.clear();
        time.skip(std::chrono::milliseconds(700), nullptr);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(clock.value(), at);
        clock.setPaused(false);
        time.skip(std::chrono::milliseconds(250), nullptr);
        QVERIFY(clock.value() > at && clock.value() < at + 0.35);
    }

    void cleanup()
    {
        m_app.reset();
        m_fixture.reset();
        PlatformFlags::setAndroid(false);
    }

    // The fixed outline turned back by φ, scaled and moved is the outline
    // whose distance at θ is r (1 + 0.1 cos((θ + φ) × lobes)).
    void lobeIsItsOutlineMoved_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("t");
        for (int i = 0; i < kPaneLobeCount; ++i)
            for (double t : { 0.0, 7.5, 31.0, 59.9 })
                QTest::addRow("shape %d at %.1f s", i, t) << i << t;
    }
    void lobeIsItsOutlineMoved()
    {
        QFETCH(int, index);
        QFETCH(double, t);
        const QSizeF size(520, 700);
        const PaneBackdropLevels levels { t, 0.13, 0, 0 };
        const SpritePlace place = paneLobePlace(index, size, levels);
        const double turn = 2 * kPi * t / 60;
        const double k = std::cos(0.9 * index + 4 * kPi * t / 60);
        const double phi = (index % 2 ? -turn : turn) + index;
        const double r = kLobeRows[index].radius * (1 + 0.06 * k);
        const QPolygonF lobe = paneLobe(index, size, levels);
        QCOMPARE(lobe.size(), 97);
        for (const QPointF& p : lobe) {
            const QPointF v = p - place.centre;
            const double theta = std::atan2(v.y(), v.x());
            const double expected = r * (1 + 0.1 * std::cos((theta + phi) * kLobeRows[index].lobes));
            QVERIFY2(std::abs(std::hypot(v.x(), v.y()) - expected) < 1e-6, qPrintable(QString::number(theta)));
        }
        QVERIFY(paneLobeReach(index) * place.scale >= r * 1.1 - 1e-9);
    }

    // The front band's strip: a crest vertex and a bottom vertex a column,
    // the bottom following the rounded corners, the gradient from the full
    // opacity at the band's top to 0.35 of it at the bottom edge.
    void waveStrip()
    {
        const QSizeF size(400, 600);
        const PaneBackdropLevels levels { 12, 0.2, 1, 0.5 };
        const PaneWaveBand band = paneWaveBand(1, size, levels);
        const QList<PaneWaveVertex> strip = paneWaveStrip(1, size, levels, Qt::blue, 48);
        QCOMPARE(strip.size(), 2 * 81);
        for (int j = 0; j <= 80; ++j) {
            const PaneWaveVertex& crest = strip[2 * j];
            const PaneWaveVertex& bottom = strip[2 * j + 1];
            QCOMPARE(crest.x, float(band.outline[j + 1].x()));
            QCOMPARE(crest.y, float(band.outline[j + 1].y()));
            QCOMPARE(bottom.x, crest.x);
            const double share = (crest.y - band.top) / (600 - band.top);
            QVERIFY(std::abs(crest.colour.alphaF() - band.opacity * (1 - 0.65 * share)) < 0.01);
        }
        QCOMPARE(strip[1].y, 552.f); // the left corner's foot
        QCOMPARE(strip[81].y, 600.f); // the middle column
        QCOMPARE(strip.last().y, 552.f);
        QVERIFY(std::abs(strip[81].colour.alphaF() - band.opacity * 0.35) < 0.01);
        const QList<PaneWaveVertex> fringe = paneWaveFringe(1, size, levels, Qt::blue);
        QCOMPARE(fringe.size(), strip.size());
        QCOMPARE(fringe[0].y, strip[0].y - 1);
        QCOMPARE(fringe[0].colour.alpha(), 0);
        QCOMPARE(fringe[1].y, strip[0].y);
    }

    // The item's layers give the picture drawn in one pass.
    void paneLayersAddUp_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("level");
        QTest::newRow("disconnected") << 0.0 << 0.0;
        QTest::newRow("connected, later") << 23.0 << 1.0;
    }
    void paneLayersAddUp()
    {
        QFETCH(double, t);
        QFETCH(double, level);
        const PaneBackdropColours colours { QColor(0xF0, 0xF4, 0xF3), QColor(0xE8, 0xEE, 0xED),
            QColor(0xA0, 0xEF, 0xFF), QColor(0x00, 0x6A, 0x6A) };
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        const QSize size(520, 700);
        QVERIFY(scene.load(QStringLiteral("import QtQuick\nimport Vorn.Home\nItem { StatusPaneBackdropPainter {"
                                          " anchors.fill: parent; clip: true; radius: 48; t: %1; glow: 0.2; busy: 0;"
                                          " level: %2; surfaceContainerLow: \"%3\"; surfaceContainer: \"%4\";"
                                          " primaryContainer: \"%5\"; primary: \"%6\" } }\n")
                               .arg(t)
                               .arg(level)
                               .arg(colours.surfaceContainerLow.name(), colours.surfaceContainer.name(),
                                   colours.primaryContainer.name(), colours.primary.name())
                               .toUtf8(),
            size));
        const QImage shown = scene.shot(QStringLiteral("panebackdrop"), QString::fromLatin1(QTest::currentDataTag()))
                                 .convertToFormat(QImage::Format_RGB32);
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(scene.window()->color());
        {
            QPainter painter(&expected);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 48, 48);
            painter.setClipPath(clip);
            paintPaneBackdrop(painter, QSizeF(size), { t, 0.2, 0, level }, colours);
        }
        QCOMPARE(shown.size(), expected.size());
        double total = 0;
        int far = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int d
                    = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                total += d;
                far += d > 24;
            }
        const double mean = total / (size.width() * size.height());
        // Edges of turned shapes are sampled apart; nothing else differs.
        QVERIFY2(mean < 1.0, qPrintable(QString::number(mean)));
        QVERIFY2(far < size.width() * size.height() / 500, qPrintable(QString::number(far)));
    }

    // While nothing changes but the clock, frames only move the shapes; a
    // hidden window's clock stands still and goes on where it was when shown.
    void idleFramesOnlyMove_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("backdrop");
        QTest::newRow("desktop") << false << QStringLiteral("statusPaneBackdrop");
        QTest::newRow("phone") << true << QStringLiteral("homeBackdropPainter");
    }
    void idleFramesOnlyMove()
    {
        QFETCH(bool, phone);
        QFETCH(QString, backdrop);
        PlatformFlags::setAndroid(phone);
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_fixture->controller().setLocations({ socksLocation(QStringLiteral("🇩🇪 Франкфурт"), 1081),
            socksLocation(QStringLiteral("🇫🇮 Хельсинки"), 1082) });
        QmlMessages messages;
        m_app = std::make_unique<AppWindow>();
        QVERIFY(m_app->open(m_fixture->controller(), &m_fixture->clock(), m_fixture->host(),
            phone ? QSize(412, 915) : QSize(1040, 700)));
        QQuickWindow* window = m_app->window();
        DriftingBackdrop* painter = nullptr;
        VORN_TRY_VERIFY((painter = qobject_cast<DriftingBackdrop*>(m_app->item(backdrop))));
        settleAnimations(window, 1500);
        const int basePaints = painter->basePaints();
        const int spritePaints = painter->spritePaints();
        QVERIFY(basePaints >= 1);
        const double t0 = painter->property("t").toDouble();
        settleAnimations(window, 2000);
        const double t1 = painter->property("t").toDouble();
        QVERIFY2(t1 > t0 + 1.5, qPrintable(QStringLiteral("%1 → %2").arg(t0).arg(t1)));
        QCOMPARE(painter->basePaints(), basePaints);
        QCOMPARE(painter->spritePaints(), spritePaints);

        window->hide();
        QTRY_VERIFY(!window->isExposed());
        const double hiddenAt = painter->property("t").toDouble();
        settleAnimations(window, 2000);
        QCOMPARE(painter->property("t").toDouble(), hiddenAt);

        // Resumed where it stopped: about the second it has been shown again
        // (a slow build settles a little longer), never the hidden 2 s on top.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        settleAnimations(window, 1000);
        const double resumed = painter->property("t").toDouble();
        QVERIFY2(resumed > hiddenAt && resumed < hiddenAt + 2.5,
            qPrintable(QStringLiteral("%1 → %2").arg(hiddenAt).arg(resumed)));

        if (!phone) {
            // The settings page over the home page hides the pane: its clock
            // stands still until the page is gone again.
            QMetaObject::invokeMethod(m_app->item(QStringLiteral("desktopShell")), "openSettingsPage",
                Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
            VORN_TRY_VERIFY(m_app->item(QStringLiteral("desktopSettingsScreen")));
            QVERIFY(settleUntil(window, [&] { return !painter->isVisible(); }));
            const double coveredAt = painter->property("t").toDouble();
            settleAnimations(window, 2000);
            QCOMPARE(painter->property("t").toDouble(), coveredAt);
        }
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestBackdropLayers)
#include "tst_backdroplayers.moc"
