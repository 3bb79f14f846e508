/*
 * Renders the desktop status pane inside a small QML wrapper and checks its texts, visible parts
 * and clicks, saving screenshots on the way. Each test gets a new controller fixture with a
 * recording driver, one location and a new QML engine and scene from init(). A test applies a
 * tunnel status or changes the locations, loads the pane through loadPane() and then looks items
 * up by object name. No real tunnel is run: the status comes from applyStatus() and the traffic
 * from totals set on the driver.
 */
#include "home/statuspane.h"

#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// The wrapper turns the pane's power signal into two plain properties, so a test can read from C++
// how often it fired and which status it carried. Animations are off so that screenshots do not
// depend on timing.
const QByteArray kPane = R"(
import QtQuick
import Vorn.Home
Item {
    id: root
    property var controller
    property int powerTaps: 0
    property string lastShown
    DesktopStatusPane {
        objectName: "pane"
        anchors.fill: parent
        controller: root.controller
        animated: false
        onPower: function(shown) { root.powerTaps++; root.lastShown = shown }
    }
}
)";

} // namespace

class TestStatusPaneShots : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;
    // Borrowed from the fixture, so it is valid just between init() and cleanup().
    RecordingDriver* m_driver = nullptr;

    // Loads the wrapper with the fixture's controller as a property. The dark scheme and the
    // status are set before this call in the tests below, so the pane is created in the state to
    // be checked.
    QQuickItem* loadPane(QSize size)
    {
        QQuickItem* root = m_scene->load(kPane, size,
            { { QStringLiteral("controller"), QVariant::fromValue(&m_fixture->controller()) } });
        return root;
    }
    QString textOf(const QString& name)
    {
        QQuickItem* item = findItem(m_scene->root(), name);
        return item ? item->property("text").toString() : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_driver = &m_fixture->useRecordingDriver();
        // The numbers are 700 * 1024 * 1024 received and 50 * 1024 * 1024 sent, which add up to
        // the "750 МБ" that phases() expects while running.
        m_driver->totals = TrafficTotals { 734'003'200, 52'428'800 };
        m_fixture->controller().setLocations(
            { Location(flaggedName("DE", "Германия · Франкфурт"), nlohmann::ordered_json::object()) });
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
    }
    void cleanup()
    {
        // Order matters: the scene uses the engine, and its QML holds the fixture's controller, so
        // each is dropped before what it depends on.
        m_scene.reset();
        m_engine.reset();
        m_fixture.reset();
    }

    // Five statuses in two colour schemes give ten rows. A row's name, such as "running-dark", is
    // also the name of its screenshot, so renaming a row renames the image.
    void phases_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        for (bool dark : { false, true }) {
            const QString scheme = dark ? "dark" : "light";
            QTest::addRow("stopped-%s", qPrintable(scheme)) << "stopped" << dark << "Не подключено";
            QTest::addRow("starting-%s", qPrintable(scheme)) << "starting" << dark << "Подключаемся…";
            QTest::addRow("running-%s", qPrintable(scheme)) << "running" << dark << "Подключено";
            QTest::addRow("stopping-%s", qPrintable(scheme)) << "stopping" << dark << "Отключаемся…";
            QTest::addRow("error-%s", qPrintable(scheme)) << "error" << dark << "Ошибка подключения";
        }
    }
    void phases()
    {
        QFETCH(QString, status);
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QmlMessages messages;
        m_scene->setDark(dark);
        // Only the running rows get a start time: 3'723'000 ms before the fixture's now is 1 h 2
        // min 3 s, shown as "01:02:03". The other rows pass 0.
        m_fixture->vpn().applyStatus(QVariantMap { { "status", status },
            { "since", status == "running" ? m_fixture->clock().nowMs() - 3'723'000 : 0 } });
        QVERIFY(loadPane(QSize(560, 736)));
        m_scene->shot(QStringLiteral("statuspane"), QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(textOf("phaseText"), text);
        // Without a session the timer shows a single space, not an empty string.
        QCOMPARE(textOf("sessionTimer"), status == "running" ? "01:02:03" : " ");
        QVERIFY(findItem(m_scene->root(), "trafficPanel")->isVisible());
        QCOMPARE(textOf("traffic-total"), status == "running" ? "750 МБ" : "—");
        QVERIFY(findItem(m_scene->root(), "locationPill")->isVisible());
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // Pins the height at which the traffic panel appears: hidden at 469, visible at 470.
    void trafficPanelNeedsHeight()
    {
        QmlMessages messages;
        m_fixture->vpn().applyStatus(QVariantMap { { "status", "running" }, { "since", m_fixture->clock().nowMs() } });
        for (bool dark : { false, true }) {
            m_scene->setDark(dark);
            QVERIFY(loadPane(QSize(560, 469)));
            QVERIFY(!findItem(m_scene->root(), "trafficPanel")->isVisible());
            m_scene->shot(QStringLiteral("statuspane"), dark ? "running-notraffic-dark" : "running-notraffic-light");
        }
        // The loaded scene is resized instead of loaded again, which shows that visibility follows
        // the height live.
        m_scene->root()->setHeight(470);
        QVERIFY(findItem(m_scene->root(), "trafficPanel")->isVisible());
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    void powerAndModeForwarded()
    {
        QmlMessages messages;
        QVERIFY(loadPane(QSize(560, 736)));
        QQuickItem* button = findItem(m_scene->root(), "desktopPowerButton");
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // The click reaches the wrapper through a signal, so the counter is awaited. Once it is 1,
        // the status sent with the signal is already stored, because the handler sets both.
        VORN_TRY_COMPARE(m_scene->root()->property("powerTaps").toInt(), 1);
        QCOMPARE(m_scene->root()->property("lastShown").toString(), "stopped");

        // The starting mode is read rather than assumed, and the segment of the other mode is
        // clicked: segment 1 when tun mode is on, segment 0 when it is off. Clicking the current
        // one would change nothing to observe.
        const bool tun = m_fixture->controller().settings().desktopTunMode();
        QQuickItem* other = findItem(m_scene->root(), tun ? "modeSegment1" : "modeSegment0");
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
            other->mapToScene(QPointF(other->width() / 2, other->height() / 2)).toPoint());
        VORN_TRY_COMPARE(m_fixture->controller().settings().desktopTunMode(), !tun);
        auto* pane = findItem(m_scene->root(), "pane");
        // The setting and the pane's own state are checked separately, since the pane could show
        // an old mode after the setting has changed.
        QCOMPARE(pane->property("model").value<DesktopStatusPaneState*>()->tunMode(), !tun);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    void noSelectionLeavesRoom()
    {
        QmlMessages messages;
        // Removes the location that init() added, leaving nothing to select.
        m_fixture->controller().setLocations({});
        QVERIFY(loadPane(QSize(560, 736)));
        QVERIFY(!findItem(m_scene->root(), "locationPill")->isVisible());
        // The pill is hidden but its container keeps a height of 46, so the rest of the pane does
        // not move when a location appears.
        QCOMPARE(findItem(m_scene->root(), "pillSwitcher")->height(), 46.0);
        m_scene->shot(QStringLiteral("statuspane"), QStringLiteral("noselection-light"));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestStatusPaneShots)
#include "tst_statuspaneshots.moc"
