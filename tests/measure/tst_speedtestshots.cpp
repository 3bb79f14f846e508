/*
 * Drives the speed test screen through two data-driven tests and saves a shot of each state. Every
 * row builds its own controller, QML engine and scene, loads the screen by name and then works on
 * the screen's state object rather than on clicks. The first test runs a whole measurement against
 * a local peer, from idle through download to done; the second only sets a chain's name and reads
 * the pill. Both end by requiring that QML printed nothing since before the engine was made.
 */
#include "config/chain.h"
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "look/sharedcontrols.h"
#include "measure/engine/latencyprobe.h"
#include "measure/screens/speedtestengine.h"
#include "measure/screens/speedtesthistory.h"
#include "peers/eventwait.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/measurefixture.h"
#include "peers/probepeer.h"
#include "peers/qmlshots.h"
#include "peers/speedtestpeer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// The root passes its own controller property down, so the load has to supply one. Animations
// start switched off; a test that wants them turns them on after loading.
const QByteArray kScreen = R"(
import QtQuick
import Vorn.Measure
Item {
    id: root
    property var controller
    SpeedTestScreen {
        objectName: "screen"
        anchors.fill: parent
        controller: root.controller
        showTitleBar: true
        animated: false
    }
}
)";

// The screen on the layout the shot names ("tv" takes the TV mode).
QQuickItem* loadScreen(
    ShotScene& scene, QQmlEngine& engine, AppController& controller, QSize size, bool dark, const QString& layout)
{
    // Theme and TV mode go in before the load, so the screen is created with them. TV mode is
    // written for each layout, not just "tv", which makes the other rows set it to false
    // explicitly.
    scene.setDark(dark);
    SharedControls::of(engine)->setTvMode(layout == QStringLiteral("tv"));
    return scene.load(kScreen, size, { { QStringLiteral("controller"), QVariant::fromValue(&controller) } });
}

} // namespace

class TestSpeedTestShots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, so no row runs with an
        // authority that isn't ready.
        QVERIFY(m_authority.isReady());
        m_authority.trustForProcess();
    }

    // Idle, during the download and done with its history, on the phone
    // (light and dark), in the desktop window and on the TV; no QML warning
    // on the way.
    void states_data()
    {
        QTest::addColumn<QSize>("size");
        // The layout also becomes part of the shot's name: "phone-dark" gives
        // speedtest-phone-dark, which keeps it apart from the light run of the same size.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("dark");
        QTest::newRow("phone") << QSize(412, 915) << "phone" << false;
        QTest::newRow("phone dark") << QSize(412, 915) << "phone-dark" << true;
        QTest::newRow("desktop") << QSize(1280, 800) << "desktop" << false;
        QTest::newRow("tv") << QSize(1920, 1080) << "tv" << false;
    }
    void states()
    {
        QFETCH(QSize, size);
        QFETCH(QString, layout);
        QFETCH(bool, dark);
        SpeedTestPeer peer(m_authority);
        peer.setListStatus(503);
        MeasureController real;
        AppController& controller = *real.controller;
        SpeedTestRecord earlier;
        earlier.serverId = QStringLiteral("NL");
        earlier.serverName = QStringLiteral("Нидерланды · Амстердам");
        // Dated three days back and saved before the screen loads, so the history already holds an
        // entry older than this run's result.
        earlier.at = QDateTime::currentDateTime().addDays(-3);
        earlier.ping = 41.2;
        earlier.down = 87.35;
        earlier.up = 42.1;
        saveSpeedTestRecord(*controller.settings().store(), earlier);

        // Made before the engine so that warnings from loading the screen are collected as well.
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("measure"));
        QQuickItem* root = loadScreen(scene, engine, controller, size, dark, layout);
        QVERIFY(root);
        auto* screen = findItem(root, QStringLiteral("screen"));
        QVERIFY(screen);
        // The dark run keeps the animations on, so the switched texts and the burst run too.
        screen->setProperty("animated", dark);
        auto* state = screen->property("state").value<SpeedTestScreenState*>();
        QVERIFY(state);
        // The origin and the limits must be in place before toggle() starts the run. They point it
        // at the local peer and keep the download to 2.5 s and the upload to 0.8 s, well inside
        // the waits below.
        state->origins() = { peer.origin(), QStringLiteral("localhost"), peer.port() };
        state->limits().download = 2500ms;
        state->limits().upload = 800ms;
        state->setHaptics([](bool) {});
        scene.shot(QStringLiteral("speedtest-") + layout, QStringLiteral("idle"));
        // The main button and the note under it are in view without scrolling.
        for (const char* name : { "mainButton", "speedNote" }) {
            QQuickItem* item = findItem(root, QString::fromLatin1(name));
            QVERIFY(item);
            // The rectangle is in scene coordinates and has to fit whole: on the 412 × 915 phone,
            // a note whose bottom edge lies at 920 fails even though most of it shows.
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(rect), name);
        }

        state->toggle();
        VORN_TRY_COMPARE_WITH_TIMEOUT(state->phase(), SpeedTestScreenState::Phase::download, 10000);
        // Entering the download phase doesn't mean there is data yet, so the shot waits for at
        // least four samples.
        VORN_TRY_VERIFY_WITH_TIMEOUT(state->downloadSamples().size() >= 4, 5000);
        scene.shot(QStringLiteral("speedtest-") + layout, QStringLiteral("download"), 100);
        VORN_TRY_COMPARE_WITH_TIMEOUT(state->phase(), SpeedTestScreenState::Phase::done, 15000);
        // A switcher exposes the item it shows now as "current"; its text is read from there, and
        // no current item reads as an empty string.
        const auto shown = [&](const char* switcher) {
            auto* current = findItem(root, QString::fromLatin1(switcher))->property("current").value<QQuickItem*>();
            return current ? current->property("text").toString() : QString();
        };
        // Polled rather than compared once, because the dark run animates the change of text after
        // the phase has already become done.
        VORN_TRY_COMPARE(shown("phaseLabel"), QStringLiteral("Готово"));
        QCOMPARE(shown("unitSwitcher"), QStringLiteral("Мбит/с"));
        scene.shot(QStringLiteral("speedtest-") + layout, QStringLiteral("done"));
        QCOMPARE(messages.take(), QStringList());
    }

    // Measured through a chain, the pill names both ends without the exit's
    // flag in the middle (the fonts draw it as a box).
    void chainPill_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("layout");
        QTest::newRow("phone") << QSize(412, 915) << "phone";
        QTest::newRow("tv") << QSize(1920, 1080) << "tv";
    }
    void chainPill()
    {
        QFETCH(QSize, size);
        QFETCH(QString, layout);
        MeasureController real;
        AppController& controller = *real.controller;
        const QString entry = flaggedName("DE", "Франкфурт");
        const QString exit = flaggedName("FI", "Хельсинки");
        // The location's name is built from both flagged names, while the pair keeps entry and
        // exit separately.
        const Location chain(chainName(entry, exit), nlohmann::ordered_json::object(), ChainPair { entry, exit });
        controller.setLocations({ chain });
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("measure"));
        QQuickItem* root = loadScreen(scene, engine, controller, size, false, layout);
        QVERIFY(root);
        auto* state = findItem(root, QStringLiteral("screen"))->property("state").value<SpeedTestScreenState*>();
        QVERIFY(state);
        state->setLocationName(chain.name());
        // The flagged Frankfurt and Helsinki names come out as two plain names joined by an arrow,
        // with neither flag left in.
        QCOMPARE(state->pillText(), QStringLiteral("Франкфурт → Хельсинки · без включения VPN"));
        // The state's text being right isn't enough; the same string must also be found on a shown
        // item.
        QVERIFY(findShownText(root, state->pillText()));
        scene.shot(QStringLiteral("speedtest-") + layout, QStringLiteral("chain"));
        QCOMPARE(messages.take(), QStringList());
    }

private:
    // Shared by the rows of the test class and trusted once in initTestCase(); each speed test
    // peer is built from it.
    TestAuthority m_authority;
};

QTEST_MAIN(TestSpeedTestShots)
#include "tst_speedtestshots.moc"
