/*
 * Checks the chain diagram from its arithmetic up to its finished layout. The lowest tests call
 * plain functions for lit stations, dot phases, pops, the comet and the rings, and compare them
 * with worked numbers. Next come the repaint rules, first as comparisons of input structs and then
 * as counted paints in a real window, and pictures drawn into images and read back by pixel. The
 * remaining tests load a QML scene whose root properties are bound to the diagram, change those
 * properties and watch the links, the comet and the badges follow.
 */
#include "config/userproxy.h"
#include "home/chaindiagram.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr double kEpsilon = 1e-6;

// The tolerance is absolute and its edge counts as near. A NaN compares false, so it fails the
// check instead of slipping through.
bool near(double a, double b, double tolerance = kEpsilon)
{
    return std::abs(a - b) <= tolerance;
}

// An end as the chain builder hands it over.
QVariant end(const QString& name)
{
    // The empty second argument means that no exit country has been learnt, so the country can
    // only come from the flag in the name.
    return chainDiagramEnd(socksLocation(name), {});
}

// The diagram as the chain builder places it, its inputs on the root.
const QByteArray kScene = R"(
import QtQuick
import Vorn.Home
Item {
    property var entry: null
    property var exit: null
    property real flowValue: 0
    property bool flowRunning: false
    property real successValue: 0
    property bool successRunning: false
    ChainDiagram {
        objectName: "diagram"
        x: 24; y: 48; width: parent.width - 48
        entry: parent.entry
        exit: parent.exit
        flowValue: parent.flowValue
        flowRunning: parent.flowRunning
        successValue: parent.successValue
        successRunning: parent.successRunning
    }
}
)";

// Counts its own repaints.
template <typename Painter> class Counted : public Painter {
public:
    // Counts real paints, not requests. Several update() calls before a frame end in one paint, so
    // the checks ask for "more than before" and not for an exact number.
    int paints = 0;
    void paint(QPainter* painter) override
    {
        ++paints;
        Painter::paint(painter);
    }
};

// Shows the painter, then checks that `still` draws nothing anew and `moving` does.
template <typename Painter, typename Still, typename Moving>
void expectRepaints(QQuickWindow& window, Counted<Painter>& painter, QSizeF size, Still still, Moving moving)
{
    // The painter needs a parent in a shown window and a size that isn't empty before the scene
    // graph will paint it at all.
    painter.setParentItem(window.contentItem());
    painter.setSize(size);
    VORN_TRY_VERIFY(painter.paints > 0);
    // Lets late frames from the first showing pass before the count is taken; otherwise one of
    // them would look like a repaint caused by still().
    QTest::qWait(60);
    const int before = painter.paints;
    still();
    // That nothing happens can't be polled for, so this waits a fixed time. The wait after
    // moving() can stop at the first new paint.
    QTest::qWait(60);
    QCOMPARE(painter.paints, before);
    moving();
    VORN_TRY_VERIFY(painter.paints > before);
    // Takes the painter out of the window, so the next one is tested alone in it.
    painter.setParentItem(nullptr);
}

// Rounds to the nearest pixel. The point must lie inside the image, as pixelColor() gives an
// invalid colour outside it.
QColor pixel(const QImage& image, QPointF at)
{
    return image.pixelColor(at.toPoint());
}

// Compares each channel by itself and ignores alpha. With the default tolerance a red of 20
// matches 44 but not 45, which leaves room for smoothed edges and blending.
bool close(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The engine and scene are made anew for each test, although the arithmetic tests don't use them.
// Tests that do must load the scene first, because item() searches below the loaded root.
class TestChainDiagram : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;

    QQuickItem* item(const QString& name) { return findItem(m_scene->root(), name); }

private Q_SLOTS:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
    }
    void cleanup()
    {
        // The scene goes first, since its items were created by the engine.
        m_scene.reset();
        m_engine.reset();
    }

    // Which stations and links light up for the chosen ends.
    void lights_data()
    {
        QTest::addColumn<bool>("entry");
        QTest::addColumn<bool>("exit");
        QTest::addColumn<QList<bool>>("stations");
        QTest::addColumn<QList<bool>>("links");
        // Link i joins stations i and i + 1 and is lit when both of them are. The first station is
        // always lit, so an entry lights link 0.
        QTest::newRow("none") << false << false << QList<bool> { true, false, false, false }
                              << QList<bool> { false, false, false };
        QTest::newRow("only entry") << true << false << QList<bool> { true, true, false, false }
                                    << QList<bool> { true, false, false };
        // Stations 0, 2 and 3 are lit, but station 1 is dark. Links 0 and 1 both touch it, so only
        // link 2 lights up.
        QTest::newRow("only exit") << false << true << QList<bool> { true, false, true, true }
                                   << QList<bool> { false, false, true };
        QTest::newRow("both") << true << true << QList<bool> { true, true, true, true }
                              << QList<bool> { true, true, true };
    }
    void lights()
    {
        QFETCH(bool, entry);
        QFETCH(bool, exit);
        QFETCH(QList<bool>, stations);
        QFETCH(QList<bool>, links);
        QList<bool> litStations, litLinks;
        // Runs over the diagram's own counts, so a change in the number of stations or links makes
        // the lists differ in length and the test fail.
        for (int i = 0; i < kChainStationCount; ++i)
            litStations << chainStationLit(i, entry, exit);
        for (int i = 0; i < kChainLinkCount; ++i)
            litLinks << chainLinkLit(i, entry, exit);
        QCOMPARE(litStations, stations);
        QCOMPARE(litLinks, links);
    }

    // What the builder hands over for an end: none, or its name, shown name and flag.
    void ends()
    {
        // A missing end has to reach QML as null, the same value the scene's entry and exit start
        // with, and not as an empty map.
        QVERIFY(chainDiagramEnd(std::nullopt, {}).metaType() == QMetaType::fromType<std::nullptr_t>());
        const QVariantMap berlin = end("🇩🇪 Берлин").toMap();
        QCOMPARE(berlin.value("name").toString(), "🇩🇪 Берлин");
        QCOMPARE(berlin.value("displayName").toString(), "Берлин");
        QCOMPARE(berlin.value("countryCode").toString().toLower(), "de");
        const QVariantMap plain = end("Без флага").toMap();
        QCOMPARE(plain.value("countryCode").toString(), QString());
        // A learnt exit country of a proxy wins.
        const QString link = QStringLiteral("socks5://127.0.0.1:1080#Мой");
        // The name has no flag, so "fi" can only come from the map. Its key is made from the same
        // link that the location was built with.
        const QVariantMap learnt
            = chainDiagramEnd(socksLocation("Мой", 1080, link), { { exitCountryKey(link), "fi" } }).toMap();
        QCOMPARE(learnt.value("countryCode").toString().toLower(), "fi");
    }

    // Each link's dots run a third of a turn after the one before; dots run
    // only on a full link while the flow runs.
    void flow_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("phase");
        // The phase is the value plus 0.33 for each link before this one, with whole turns
        // dropped. Link 2 at 0.5 gives 0.5 + 0.66 = 1.16 and so 0.16; link 1 at 1.0 gives 1.33 and
        // so 0.33.
        QTest::newRow("first link") << 0 << 0.5 << 0.5;
        QTest::newRow("second link") << 1 << 0.5 << 0.83;
        QTest::newRow("third link wraps") << 2 << 0.5 << 0.16;
        QTest::newRow("whole turn") << 1 << 1.0 << 0.33;
    }
    void flow()
    {
        QFETCH(int, link);
        QFETCH(double, value);
        QFETCH(double, phase);
        QVERIFY2(near(chainLinkPhase(link, value), phase), qPrintable(QString::number(chainLinkPhase(link, value))));
        QVERIFY(chainLinkFlowing(1, true));
        // A link counts as full from 0.99, so dots may start just before the fill reaches exactly
        // 1. At 0.98 they may not.
        QVERIFY(chainLinkFlowing(0.99, true));
        QVERIFY(!chainLinkFlowing(0.98, true));
        QVERIFY(!chainLinkFlowing(1, false));
    }

    // The two dots stay half a link apart and are brightest mid-link.
    void dots_data()
    {
        QTest::addColumn<double>("phase");
        QTest::newRow("0") << 0.0;
        QTest::newRow("0.2") << 0.2;
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("0.93") << 0.93;
    }
    void dots()
    {
        QFETCH(double, phase);
        // The line runs at half the height and stops 6 short of each side: from 6 to 194, a length
        // of 188, which puts the dots 94 apart.
        const QSizeF size(200, 52);
        const ChainLinkLine line = chainLinkLine(size);
        QCOMPARE(line.a, QPointF(6, 26));
        QCOMPARE(line.b, QPointF(194, 26));
        const auto dots = chainFlowDots(size, phase);
        const double length = line.b.x() - line.a.x();
        // The absolute value keeps the check valid for late phases too, where the second dot may
        // be nearer the start than the first.
        double apart = std::abs(dots[1].centre.x() - dots[0].centre.x());
        QVERIFY(near(apart, length / 2, 1e-9));
        for (const auto& dot : dots) {
            QCOMPARE(dot.centre.y(), 26.0);
            // Turns the dot's place back into a share of the line, 0 at its start and 1 at its
            // end. The brightness is sin(πs): 0 at both ends, about 0.71 at a quarter and 1 in the
            // middle.
            const double s = (dot.centre.x() - line.a.x()) / length;
            QVERIFY(near(dot.brightness, std::sin(M_PI * s), 1e-9));
        }
    }

    // Stations pop in turn as the comet passes them.
    void stationPops_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("running");
        QTest::addColumn<double>("scale");
        // Station i has its turn at value i/3, where it jumps to 1.18. It is back at 1 when
        // another 1/7 of the run has passed.
        QTest::newRow("first at the start") << 0 << 0.0 << true << 1.18;
        QTest::newRow("second at a third") << 1 << 1.0 / 3 << true << 1.18;
        QTest::newRow("last at the end") << 3 << 1.0 << true << 1.18;
        QTest::newRow("first gone at a seventh") << 0 << 1.0 / 7 << true << 1.0;
        // Station 1 has its turn at 1/3. At 0.5 about 0.167 has passed, more than 1/7 (about
        // 0.143), so its pop is already over.
        QTest::newRow("none halfway") << 1 << 0.5 << true << 1.0;
        QTest::newRow("not running") << 0 << 0.0 << false << 1.0;
    }
    void stationPops()
    {
        QFETCH(int, station);
        QFETCH(double, value);
        QFETCH(bool, running);
        QFETCH(double, scale);
        QVERIFY(near(chainStationScale(station, value, running), scale, 1e-9));
        // Between: the easing of (0, 0, 0.58, 1), above the straight line.
        const double half = chainStationScale(2, 2.0 / 3 + 1.0 / 14, true);
        // The value is taken half of the 1/7 after station 2's turn at 2/3. A straight fall from
        // 1.18 to 1 would stand at 1.09 there, so the lower bound tells the eased fall from a
        // linear one.
        QVERIFY(half > 1.09 && half < 1.18);
    }

    // The comet leaves the first station's centre and reaches the last one's;
    // its ring grows from 26 to 48 over the last 15 % while fading out.
    void comet()
    {
        const double w = 500, inset = kChainCometInset, y = kChainCometY;
        // The head starts one inset from the left edge and ends one inset from the right: at 26
        // and at 474 for a width of 500.
        QVERIFY(near(chainCometHeadX(0, w, inset), 26));
        QVERIFY(near(chainCometHeadX(1, w, inset), w - 26));
        // Eased in and out: slow near the stations, quick between them.
        QVERIFY(near(chainCometHeadX(0.5, w, inset), w / 2, 0.05 * w));
        // The way is 448 long, so the limit is 22.4. A head moving evenly would have covered 44.8
        // after a tenth of the run and fail here.
        QVERIFY(chainCometHeadX(0.1, w, inset) - 26 < 0.05 * (w - 52));
        QVERIFY(w - 26 - chainCometHeadX(0.9, w, inset) < 0.05 * (w - 52));
        const auto start = chainCometTail(0, w, inset);
        QVERIFY(near(start.first, 26) && near(start.second, 26));
        const auto mid = chainCometTail(0.5, w, inset);
        // The tail is a pair of its start and its end at the head. In mid-run it has its full
        // length of 90: with the head near 250 it begins near 160.
        QVERIFY(near(mid.second - mid.first, 90));
        const auto early = chainCometTail(0.05, w, inset);
        // The head hasn't yet gone 90 from the first station, so the tail's start is held at 26
        // and the tail is shorter than usual.
        QVERIFY(near(early.first, 26)); // never behind "Ты"
        const auto head = chainCometHead(1, w, y, inset);
        // The head is a list of circles at one place. The first has a radius of 16, and the third
        // is the one marked as the core.
        QCOMPARE(head[0].radius, 16.0);
        QCOMPARE(head[2].centre, QPointF(w - 26, y));
        QVERIFY(head[2].core);

        // The ring starts after 0.85, not at it. The next check therefore goes 1e-9 further to
        // read the starting values.
        QVERIFY(!chainCometRing(0.85, w, y, inset));
        const auto first = chainCometRing(0.85 + 1e-9, w, y, inset);
        QVERIFY(first && near(first->radius, 26, 1e-6) && near(first->opacity, 0.5, 1e-6));
        QVERIFY(near(first->strokeWidth, 7, 1e-6));
        // 0.925 is halfway through the last 0.15, so each value is the mean of its ends: radius
        // (26 + 48) / 2 = 37, stroke (7 + 1) / 2 = 4, opacity 0.5 / 2 = 0.25.
        const auto middle = chainCometRing(0.925, w, y, inset);
        QVERIFY(middle && near(middle->radius, 37) && near(middle->strokeWidth, 4) && near(middle->opacity, 0.25));
        QCOMPARE(middle->centre, QPointF(w - 26, y));
        const auto last = chainCometRing(1, w, y, inset);
        // At the very end there is still a ring, only with opacity 0. The badge's ring differs: at
        // progress 1 there is none.
        QVERIFY(last && near(last->radius, 48) && near(last->strokeWidth, 1) && near(last->opacity, 0));
    }

    // A new badge's ring: from the badge's edge out by 16, thinning and fading.
    void badgeRing()
    {
        const QSizeF size(76, 76);
        // The ring starts on the edge of a badge 36 wide, at radius 18, and is centred in the
        // item's 76 by 76. Halfway it has moved out by 8, to 26, with the opacity down from 0.6 to
        // 0.3.
        const auto start = chainBadgeRing(0, size, 36);
        QVERIFY(start && near(start->radius, 18) && near(start->strokeWidth, 3.5) && near(start->opacity, 0.6));
        QCOMPARE(start->centre, QPointF(38, 38));
        const auto half = chainBadgeRing(0.5, size, 36);
        QVERIFY(half && near(half->radius, 26) && near(half->strokeWidth, 2) && near(half->opacity, 0.3));
        QVERIFY(!chainBadgeRing(1, size, 36));
        // The painter's item leaves room for the ring at its widest.
        QVERIFY(kChainBadgeRingReach >= 16 + 3.5 / 2);
    }

    // Each painter redraws only for the inputs its table names.
    void repaintRules()
    {
        // The fields are progress, phase, flowing, track, fill and glow, in that order.
        ChainLinkInputs link { 0.5, 0.2, true, Qt::gray, Qt::blue, Qt::white };
        auto changed = link;
        QVERIFY(!chainLinkNeedsRepaint(link, changed));
        // Track and glow don't ask for a repaint of their own. A new value for them shows up at
        // the next repaint that has another cause.
        changed.track = Qt::red;
        changed.glow = Qt::red;
        QVERIFY(!chainLinkNeedsRepaint(link, changed));
        // The plus turns each lambda into a plain function pointer. Without it every lambda has
        // its own type and the list could not be deduced.
        for (auto edit : { +[](ChainLinkInputs& i) { i.progress = 0.6; }, +[](ChainLinkInputs& i) { i.phase = 0.3; },
                 +[](ChainLinkInputs& i) { i.flowing = false; }, +[](ChainLinkInputs& i) { i.fill = Qt::green; } }) {
            // Starts from a fresh copy each time, so every edit has to cause the repaint by
            // itself.
            auto next = link;
            edit(next);
            QVERIFY(chainLinkNeedsRepaint(link, next));
        }
        // The fields are progress, line height, inset, colour and core. Only the progress and the
        // colour lead to a repaint.
        ChainCometInputs comet { 0.4, 26, 26, Qt::blue, Qt::white };
        auto still = comet;
        still.y = 30;
        still.inset = 30;
        still.core = Qt::red;
        QVERIFY(!chainCometNeedsRepaint(comet, still));
        auto moved = comet;
        moved.t = 0.41;
        QVERIFY(chainCometNeedsRepaint(comet, moved));
        moved = comet;
        moved.colour = Qt::red;
        QVERIFY(chainCometNeedsRepaint(comet, moved));
        // For a ring the progress alone counts. Even its main colour is left out, unlike the fill
        // of a link or the colour of the comet.
        ChainRingInputs ring { 0.2, Qt::blue };
        auto recoloured = ring;
        recoloured.colour = Qt::red;
        QVERIFY(!chainRingNeedsRepaint(ring, recoloured));
        recoloured.progress = 0.3;
        QVERIFY(chainRingNeedsRepaint(ring, recoloured));
    }

    // The painter items follow those rules in a window.
    void paintersRepaintOnlyOnChange()
    {
        // Declared before the painters, so that it outlives them: they are objects on the stack
        // and hang in this window while they are tested.
        QQuickWindow window;
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Counted<ChainLinkPainter> link;
        // Set before the first paint. The fill does ask for a repaint, so inside the still step it
        // would break the count.
        link.setFillColor(Qt::blue);
        expectRepaints(
            window, link, QSizeF(200, 52),
            [&] {
                // The link already stands at 0, so this must not count as a change. Setting a
                // value again is the case that frequent property updates bring.
                link.setProgress(0);
                link.setTrackColor(Qt::red);
                link.setGlowColor(Qt::red);
            },
            [&] { link.setPhase(0.4); });
        Counted<ChainRingPainter> ring;
        expectRepaints(
            window, ring, QSizeF(76, 76), [&] { ring.setColor(Qt::red); }, [&] { ring.setProgress(0.5); });
        Counted<ChainCometPainter> comet;
        expectRepaints(
            window, comet, QSizeF(300, 100),
            [&] {
                comet.setCoreColor(Qt::red);
                comet.setLineY(40);
                comet.setInset(30);
            },
            [&] { comet.setProgress(0.5); });
    }

    // The pictures the painters draw: fill up to the progress, track after it,
    // dots over a full link, the comet's core at its head.
    void painting()
    {
        // The three colours and the black background lie far apart, so the tolerance of close()
        // can't take one for another.
        const QColor track(200, 200, 200), fill(20, 60, 200), glow(255, 255, 255);
        QImage image(200, 52, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The inner block ends the painter before the pixels are read, as the image must not
            // be examined while it is still being painted on.
            QPainter painter(&image);
            paintChainLink(painter, image.size(), { 0.5, 0, false, track, fill, glow });
        }
        // At progress 0.5 the line from 6 to 194 is filled as far as x = 100, so 50 shows the fill
        // and 150 the track. The point at y = 10 lies 16 above the line and stays black.
        QVERIFY(close(pixel(image, { 50, 26 }), fill));
        QVERIFY(close(pixel(image, { 150, 26 }), track));
        QVERIFY(close(pixel(image, { 100, 10 }), Qt::black));

        image.fill(Qt::black);
        {
            QPainter painter(&image);
            paintChainLink(painter, image.size(), { 1, 0.25, true, track, fill, glow });
        }
        // Dots at s = 0.25 and 0.75, the glow colour at full brightness × sin(π/4).
        for (double s : { 0.25, 0.75 }) {
            const QPointF at(6 + 188 * s, 26);
            // Red tells the dot from the line below it: the fill has 20 and the glow 255. Mixed at
            // sin(π/4), about 0.71, this gives 20 + 0.71 × 235, roughly 186, just above the limit.
            QVERIFY2(pixel(image, at).red() > 180, qPrintable(pixel(image, at).name()));
        }
        // The dots stand at x = 53 and x = 147, so halfway between them, at 100, the plain fill
        // must show.
        QVERIFY(close(pixel(image, { 6 + 188 * 0.5, 26 }), fill));

        QImage sky(400, 52, QImage::Format_ARGB32_Premultiplied);
        sky.fill(Qt::black);
        {
            QPainter painter(&sky);
            paintChainComet(painter, sky.size(), { 0.5, 26, 26, fill, glow });
        }
        const double head = chainCometHeadX(0.5, sky.width(), 26);
        QVERIFY(close(pixel(sky, { head, 26 }), glow));
        // The widest circle of the head has a radius of 16, so a point 30 further on is clear of
        // it.
        QVERIFY(close(pixel(sky, { head + 30, 26 }), Qt::black)); // nothing ahead of the head
        // The tail fades, so only some blue is asked for and not the full 200 of the fill colour.
        QVERIFY(pixel(sky, { head - 60, 26 }).blue() > 40); // the tail behind it
        QVERIFY(close(pixel(sky, { head - 100, 26 }), Qt::black)); // and no longer than 90
    }

    // The success layer's comet starts and ends on the centres of the first
    // and last stations as laid out.
    void cometMeetsStations()
    {
        QmlMessages messages;
        QVERIFY(m_scene->load(kScene, QSize(600, 220)));
        // The comet isn't visible here, as successRunning is false, but it is laid out and its
        // geometry can be read.
        QQuickItem* comet = item("chainComet");
        QQuickItem* first = item("chainStationBox0");
        QQuickItem* last = item("chainStationBox3");
        QVERIFY(comet && first && last);
        auto* painter = qobject_cast<ChainCometPainter*>(comet);
        QVERIFY(painter);
        // Inset and line height are read from the painter as QML has set them, not from the
        // constants. Both sides are then mapped to the scene, because the comet and the stations
        // have different parents.
        const QPointF start
            = comet->mapToScene({ chainCometHeadX(0, comet->width(), painter->inset()), painter->lineY() });
        const QPointF finish
            = comet->mapToScene({ chainCometHeadX(1, comet->width(), painter->inset()), painter->lineY() });
        const QPointF firstCentre = first->mapToScene({ first->width() / 2, first->height() / 2 });
        const QPointF lastCentre = last->mapToScene({ last->width() / 2, last->height() / 2 });
        QVERIFY2(near(start.x(), firstCentre.x(), 0.5) && near(start.y(), firstCentre.y(), 0.5),
            qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                           .arg(start.x())
                           .arg(start.y())
                           .arg(firstCentre.x())
                           .arg(firstCentre.y())));
        QVERIFY(near(finish.x(), lastCentre.x(), 0.5) && near(finish.y(), lastCentre.y(), 0.5));
        // The links' middle lines meet the stations' centres.
        QQuickItem* link = item("chainLink1");
        QVERIFY(link);
        // Only the height has to agree, so any x will do for the mapping. All stations share the
        // same middle line.
        QVERIFY(near(link->mapToScene({ 0, link->height() / 2 }).y(), firstCentre.y(), 0.5));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // In the laid-out diagram only full links carry dots and follow the flow;
    // the others hold still, so the flow's ticks redraw nothing there.
    void linksFollowTheFlow()
    {
        QmlMessages messages;
        // There is an exit but no entry, so only the last link is full. It stands at 1 right after
        // loading, without a filling animation to wait for.
        QVERIFY(m_scene->load(kScene, QSize(600, 220),
            { { "exit", end("🇳🇱 Амстердам") }, { "flowRunning", true }, { "flowValue", 0.3 } }));
        auto* first = qobject_cast<ChainLinkPainter*>(item("chainLink0"));
        auto* last = qobject_cast<ChainLinkPainter*>(item("chainLink2"));
        QVERIFY(first && last);
        QCOMPARE(first->progress(), 0.0);
        QVERIFY(!first->flowing());
        QCOMPARE(last->progress(), 1.0);
        QVERIFY(last->flowing());
        // 0.3 + 0.66 = 0.96. With the flow at 0.5 it becomes 1.16, which wraps to 0.16.
        QVERIFY(near(last->phase(), 0.96));
        m_scene->root()->setProperty("flowValue", 0.5);
        QVERIFY(near(last->phase(), 0.16));
        // A link that isn't flowing keeps phase 0 whatever the flow does. Its inputs stay the
        // same, and that is what spares the repaint.
        QCOMPARE(first->phase(), 0.0);
        // A new entry fills its link over about half a second, then its dots run.
        m_scene->root()->setProperty("entry", end("🇩🇪 Берлин"));
        // Catches the link partly filled, which shows that the fill is animated and that no dots
        // run before it is full.
        VORN_TRY_VERIFY(first->progress() > 0 && first->progress() < 1);
        QVERIFY(!first->flowing());
        VORN_TRY_VERIFY_WITH_TIMEOUT(first->flowing(), 1000);
        // Once full, the link takes the phase of the running flow at once: the flow's 0.5, with
        // nothing added for link 0.
        QVERIFY(near(first->phase(), 0.5));
        m_scene->root()->setProperty("flowRunning", false);
        QVERIFY(!first->flowing() && !last->flowing());
        QVERIFY(!item("chainComet")->isVisible());
        // The comet is shown by successRunning alone; successValue is still 0 here.
        m_scene->root()->setProperty("successRunning", true);
        QVERIFY(item("chainComet")->isVisible());
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // A new entry brings a new badge whose ring plays again.
    void newEntryReplaysBadge()
    {
        QmlMessages messages;
        QVERIFY(m_scene->load(kScene, QSize(600, 220), { { "entry", end("🇩🇪 Берлин") } }));
        QQuickItem* content = item("chainEntryContent");
        QVERIFY(content);
        VORN_TRY_VERIFY(findItem(content, "chainEndBadge"));
        QQuickItem* badge = findItem(content, "chainEndBadge");
        // A ringProgress of 1 means that the badge's ring has finished. Waiting for it makes a
        // replay on the next change recognisable.
        VORN_SETTLE_COMPARE(m_scene->window(), badge->property("ringProgress").toDouble(), 1.0);
        // Turns null when the badge is destroyed. A raw pointer could not tell that, and a new
        // badge might even get the same address.
        QPointer<QQuickItem> old(badge);
        // The same location again (a new map of it) keeps the badge.
        m_scene->root()->setProperty("entry", end("🇩🇪 Берлин"));
        // Time for a wrongly started switch to show itself. The map is a new object with equal
        // content, so the diagram must not replace the badge just because the property was set.
        settleAnimations(m_scene->window(), 100);
        QVERIFY(old);
        QCOMPARE(findItem(content, "chainEndBadge"), badge);
        m_scene->root()->setProperty("entry", end("🇱🇻 Рига"));
        // Mid-switch: the new badge turning and growing in, its ring going out.
        m_scene->shot("chaindiagram", "entry-switch", 180);
        VORN_SETTLE_VERIFY(m_scene->window(), !old);
        QQuickItem* fresh = findItem(content, "chainEndBadge");
        QVERIFY(fresh && fresh != badge);
        // The new ring is still under way, so this has to be read soon after the switch. A long
        // wait before it would find the ring finished.
        QVERIFY(fresh->property("ringProgress").toDouble() < 1);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // Pictures of each state, light and dark.
    void shots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QVariantMap>("inputs");
        QTest::addColumn<QSize>("size");
        const QVariantMap both { { "entry", end("🇩🇪 Берлин") }, { "exit", end("🇳🇱 Амстердам") } };
        // Takes the map by value, so "both" stays as it is for the next row. Keys already present
        // are replaced, and the phone row uses that to swap in an entry without a flag.
        auto with = [](QVariantMap map, const QVariantMap& more) {
            map.insert(more);
            return map;
        };
        const QSize wide(600, 220);
        for (const char* theme : { "light", "dark" }) {
            // The suffix does more than name the picture: shots() picks the theme by the ending of
            // the state's name. A name without it, such as "both-phone", is drawn light.
            const QString suffix = QStringLiteral("-") + theme;
            QTest::newRow(qPrintable("none" + suffix)) << "none" + suffix << QVariantMap {} << wide;
            QTest::newRow(qPrintable("exit" + suffix))
                << "exit" + suffix << QVariantMap { { "exit", end("🇳🇱 Амстердам") } } << wide;
            QTest::newRow(qPrintable("both-flow" + suffix))
                << "both-flow" + suffix << with(both, { { "flowRunning", true }, { "flowValue", 0.2 } }) << wide;
            QTest::newRow(qPrintable("success-050" + suffix))
                << "success-050" + suffix << with(both, { { "successRunning", true }, { "successValue", 0.5 } })
                << wide;
            // The value lies past 0.85, so this picture has the arrival ring. It is (0.92 - 0.85)
            // / 0.15, about 0.47 of the way, with a radius near 36. The picture at 0.5 has no ring
            // yet.
            QTest::newRow(qPrintable("success-092" + suffix))
                << "success-092" + suffix << with(both, { { "successRunning", true }, { "successValue", 0.92 } })
                << wide;
        }
        QTest::newRow("both-phone") << "both-phone"
                                    << with(both,
                                           { { "flowRunning", true }, { "flowValue", 0.6 },
                                               { "entry", end("Без флага") } })
                                    << QSize(412, 220);
    }
    void shots()
    {
        QFETCH(QString, state);
        QFETCH(QVariantMap, inputs);
        QFETCH(QSize, size);
        QmlMessages messages;
        // Set before loading, so the diagram starts in its final colours. As the track of a link
        // doesn't ask for a repaint, a later change could leave an old colour in the picture.
        m_scene->setDark(state.endsWith("dark"));
        QVERIFY(m_scene->load(kScene, size, inputs));
        // Past the badges' rings.
        m_scene->shot("chaindiagram", state, 1000);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestChainDiagram)
#include "tst_chaindiagram.moc"
