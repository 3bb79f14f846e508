/*
 * Checks the decorative dots from their fixed field up to the pixels they leave. The field is
 * built once from a constant seed; width selects how many dots are used and how large they are,
 * and a time from 0 to 1 moves them with wrapping. The paint checks count blobs in a transparent
 * image, and the overlay state is stepped by hand to see when its time runs or stands still. The
 * last checks cover which palettes show snow and how the palette preview looks with it.
 */
#include "look/colorscheme.h"
#include "look/palettepreset.h"
#include "look/particlefield.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vorn;

namespace {

// Any pixel with some alpha belongs to a dot, soft edges included. Only the four direct neighbours
// connect, so dots that touch at a corner count as two, while overlapping ones count as one.
int countDots(const QImage& image)
{
    // Dots are never wider than 7 px: count connected blobs of drawn pixels.
    QImage seen(image.size(), QImage::Format_Mono);
    // A new QImage starts with undefined pixels, so the mask has to be cleared before it is read.
    seen.fill(0);
    int blobs = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0 || seen.pixelIndex(x, y))
                continue;
            ++blobs;
            QList<QPoint> stack { QPoint(x, y) };
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                // Neighbours are pushed unchecked, so the bounds test must come before the pixel
                // reads. A pixel can be on the stack more than once; the seen test drops the
                // repeats.
                if (!image.rect().contains(p) || seen.pixelIndex(p.x(), p.y()) || qAlpha(image.pixel(p)) == 0)
                    continue;
                seen.setPixel(p, 1);
                stack << p + QPoint(1, 0) << p - QPoint(1, 0) << p + QPoint(0, 1) << p - QPoint(0, 1);
            }
        }
    }
    return blobs;
}

} // namespace

class TestParticles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldIsFixedAndInRange()
    {
        const QList<Particle>& field = particleField();
        QCOMPARE(field.size(), 80);
        QCOMPARE(&particleField(), &field); // made once
        for (const Particle& p : field) {
            QVERIFY(p.x >= 0 && p.x < 1);
            QVERIFY(p.y >= 0 && p.y < 1);
            QVERIFY(p.speed >= 1 && p.speed <= 3);
            QVERIFY(p.sway >= 0.008 && p.sway < 0.033);
            // A whole number of swings per cycle brings the sway back to its start when time goes
            // from 1 to 0, so the loop shows no jump.
            QVERIFY(p.swayFrequency == 1 || p.swayFrequency == 2);
            QVERIFY(p.phase >= 0 && p.phase < 2 * M_PI);
            QVERIFY(p.radius >= 0.8 && p.radius < 3.2);
            QVERIFY(p.alpha >= 0.28 && p.alpha < 0.70);
        }
        // The same generator from the same seed gives the same field.
        DecorRandom again(kParticleSeed);
        // The first two numbers drawn are x and y, so another order of draws would change the
        // whole field.
        QCOMPARE(again.next(), field.first().x);
        QCOMPARE(again.next(), field.first().y);
    }

    void countAndSizeByWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("factor");
        // The counts fit one dot per 12 px, rounded and held between 10 and 80: 199 / 12 = 16.6
        // gives 17, 100 / 12 = 8.3 is raised to 10, and 1200 / 12 = 100 is cut to 80. The size
        // changes separately, at 200 px.
        QTest::newRow("100 px") << 100.0 << 10 << 0.55;
        QTest::newRow("199 px") << 199.0 << 17 << 0.55;
        QTest::newRow("200 px") << 200.0 << 17 << 1.0;
        QTest::newRow("480 px") << 480.0 << 40 << 1.0;
        QTest::newRow("1200 px") << 1200.0 << 80 << 1.0;
        QTest::newRow("4000 px") << 4000.0 << 80 << 1.0;
    }
    void countAndSizeByWidth()
    {
        QFETCH(double, width);
        QFETCH(int, count);
        QFETCH(double, factor);
        QCOMPARE(particleCountFor(width), count);
        QCOMPARE(particleSizeFactor(width), factor);
    }

    void positionsWrapAlsoBelowZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("wrapped");
        QTest::newRow("inside") << 0.25 << 0.25;
        QTest::newRow("past one") << 2.75 << 0.75;
        QTest::newRow("negative") << -0.25 << 0.75;
        // The range is half open, so a whole number lands on 0 and not on 1.
        QTest::newRow("minus one") << -1.0 << 0.0;
    }
    void positionsWrapAlsoBelowZero()
    {
        QFETCH(double, value);
        QFETCH(double, wrapped);
        QCOMPARE(wrapUnit(value), wrapped);
    }

    void positionAtTime()
    {
        Particle p;
        p.x = 0.01;
        p.y = 0.9;
        p.speed = 2;
        p.sway = 0.03;
        p.swayFrequency = 1;
        p.phase = -M_PI / 2; // sin = -1 at t = 0: the sway goes below zero and wraps
        const QPointF start = particlePosition(p, 0, QSizeF(1000, 500));
        // 0.01 - 0.03 = -0.02, which wraps to 0.98 of the 1000 px width.
        QVERIFY(std::abs(start.x() - 980) < 1e-6);
        // The path is 20 px longer than the height and starts 10 px above it, so dots wrap out of
        // sight: 0.9 * 520 - 10 = 458.
        QVERIFY(std::abs(start.y() - (0.9 * 520 - 10)) < 1e-6);
        const QPointF later = particlePosition(p, 0.25, QSizeF(1000, 500));
        QVERIFY(std::abs(later.y() - (0.4 * 520 - 10)) < 1e-6); // 0.9 + 0.5 wraps to 0.4
        QVERIFY(std::abs(later.x() - 10) < 1e-6); // sin(0) = 0
    }

    void coloursOnLightAndDark()
    {
        const Particle& p = particleField().first();
        const QColor dark = particleColor(p, true);
        QCOMPARE(dark.rgb(), QColor(245, 245, 245).rgb());
        QVERIFY(std::abs(dark.alphaF() - p.alpha) < 0.01);
        const QColor light = particleColor(p, false);
        QCOMPARE(light.rgb(), QColor(96, 96, 96).rgb());
        QVERIFY(std::abs(light.alphaF() - p.alpha * 0.78) < 0.01);
    }

    void paintedDotsFollowTheWidth()
    {
        for (const auto& [width, expected] : { std::pair { 100, 10 }, std::pair { 480, 40 } }) {
            QImage image(width, 4000, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintParticles(painter, image.size(), 0.5, true);
            painter.end();
            // Dots can touch; a tall canvas keeps almost all apart.
            QVERIFY2(std::abs(countDots(image) - expected) <= 2,
                qPrintable(QStringLiteral("%1 dots at %2 px").arg(countDots(image)).arg(width)));
        }
        QImage untouched(10, 10, QImage::Format_ARGB32_Premultiplied);
        untouched.fill(Qt::transparent);
        QPainter none(&untouched);
        paintParticles(none, QSizeF(0, 10), 0.5, true); // nothing for a zero width
        none.end();
        QCOMPARE(countDots(untouched), 0);
    }

    void overlayPausesAndResumes()
    {
        ParticleOverlayState state;
        // With the frame timer off only advance moves the value, so the sums below do not depend
        // on real time.
        state.setFrameTimerEnabled(false);
        QCOMPARE(state.value(), 0.35);
        QVERIFY(state.running());
        state.advance(3600); // a tenth of the cycle
        QVERIFY(std::abs(state.value() - 0.45) < 1e-9);
        QSignalSpy running(&state, &ParticleOverlayState::runningChanged);
        state.setScrolling(true);
        QVERIFY(!state.running());
        state.advance(10000);
        QVERIFY(std::abs(state.value() - 0.45) < 1e-9); // frozen where it was
        state.setScrolling(false);
        QVERIFY(state.running());
        state.setReduceMotion(true);
        state.advance(10000);
        QVERIFY(!state.running());
        QVERIFY(std::abs(state.value() - 0.45) < 1e-9);
        state.setReduceMotion(false);
        state.advance(36000 * 0.6); // loops from 1 back to 0
        // 36000 ms make one cycle, so 0.45 + 0.6 = 1.05, which wraps to 0.05.
        QVERIFY(std::abs(state.value() - 0.05) < 1e-9);
        state.setActive(false);
        QVERIFY(!state.running());
        // Each of the five switches after the spy was set up flips the running state once:
        // scrolling on and off, reduced motion on and off, and inactive.
        QCOMPARE(running.size(), 5);
    }

    void snowOnlyForFestivePalettes_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<bool>("deviceColors");
        QTest::addColumn<bool>("snow");
        QTest::newRow("new year") << "new_year" << false << true;
        QTest::newRow("black year") << "black_year" << false << true;
        QTest::newRow("device colours win") << "new_year" << true << false;
        QTest::newRow("ordinary palette") << "vorn" << false << false;
        QTest::newRow("custom colour") << "custom" << false << false;
    }
    void snowOnlyForFestivePalettes()
    {
        QFETCH(QString, palette);
        QFETCH(bool, deviceColors);
        QFETCH(bool, snow);
        QCOMPARE(showsFestiveSnow(palette, deviceColors), snow);
    }

    void previewIsStableAndFestiveAddsDots()
    {
        const ColorScheme scheme = paletteScheme(QStringLiteral("new_year"), Brightness::light, std::nullopt);
        const auto render = [&](bool festive) {
            QImage image(160, 280, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromRgba(scheme[ColorRole::surface]));
            QPainter painter(&image);
            paintPalettePreview(painter, image.size(), scheme, festive);
            return image;
        };
        const QImage plain = render(false);
        const QImage snowy = render(true);
        QCOMPARE(render(true), snowy); // the same dots on every paint
        QVERIFY(plain != snowy);
        // The connect button sits in the middle at the top in the primary colour.
        QCOMPARE(plain.pixel(80, int(0.07 * 280 + 0.36 * 160 * 0.15)), scheme[ColorRole::primary]);
        // The first card is in the secondary container colour.
        const double y2 = 0.07 * 280 + 0.36 * 160 + 0.07 * 280 + 0.1 * 280;
        // y2 = 19.6 + 57.6 + 19.6 + 28 = 124.8; with 15.4 + 2 the sample is at row 142, column 80.
        // These factors repeat the preview's layout and must change with it.
        QCOMPARE(plain.pixel(int(0.5 * 160), int(y2 + 0.055 * 280 + 2)), scheme[ColorRole::secondaryContainer]);
    }
};

QTEST_MAIN(TestParticles)
#include "tst_particles.moc"
