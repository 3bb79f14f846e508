/*
 * Checks the state object behind the desktop home page with no window or QML engine. A Page joins
 * a controller fixture, a driver that records starts and stops, the state under test and the
 * toasts it raises. The cases call the state's methods, run the returned tasks to their end with
 * awaitTask or poll for the outcome, and then compare the recorded starts, stops, toasts and
 * settings with what was expected.
 */
#include "home/desktophomepage.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace vorn;
using vorn::test::awaitTask;

namespace {

QVariantMap statusMap(const QString& status, const QString& server)
{
    return { { QStringLiteral("status"), status }, { QStringLiteral("server"), server } };
}

} // namespace

class TestDesktopHomePage : public QObject {
    Q_OBJECT

    struct Page {
        // Declared first and so destroyed last, because the state below is given a pointer to this
        // fixture's controller.
        test::ControllerFixture fixture;
        test::RecordingDriver* driver = nullptr;
        // Held by pointer so that a test can destroy the state in the middle of a connect while
        // the driver and the toasts stay readable.
        std::unique_ptr<DesktopHomePageState> state = std::make_unique<DesktopHomePageState>();
        QStringList toasts;

        // Without locations there is nothing to select, which the empty-state and
        // nothing-to-connect cases rely on. With them, A is the selection when none is stored.
        explicit Page(bool withLocations = true)
        {
            AppController& c = fixture.make();
            driver = &fixture.useRecordingDriver();
            if (withLocations)
                c.setLocations({ test::socksLocation(QStringLiteral("A"), 1081),
                    test::socksLocation(QStringLiteral("B"), 1082) });
            state->setController(&c);
            // The callback captures this Page, so a Page must stay where it was built; a moved one
            // would leave toasts going to the old object.
            state->setToast([this](const QString& text) { toasts << text; });
        }
        AppController& controller() { return fixture.controller(); }
        QStringList startedOn() const
        {
            QStringList names;
            for (const auto& start : driver->starts)
                names << start.serverId;
            return names;
        }
    };

private Q_SLOTS:
    // The seen column is the status handed to power(), not one the controller is put into. The
    // choice follows that argument alone: starting expects a stop although the test began no
    // connect.
    void togglePower_data()
    {
        QTest::addColumn<QString>("seen");
        QTest::addColumn<bool>("locations");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QStringList>("stops");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("running stops") << "running" << true << QStringList() << QStringList { "power button" }
                                       << QStringList();
        QTest::newRow("starting stops") << "starting" << true << QStringList() << QStringList { "power button" }
                                        << QStringList();
        QTest::newRow("stopping does nothing") << "stopping" << true << QStringList() << QStringList() << QStringList();
        QTest::newRow("stopped connects the selection") << "stopped" << true << QStringList { "A" } << QStringList()
                                                        << QStringList();
        QTest::newRow("error connects too") << "error" << true << QStringList { "A" } << QStringList() << QStringList();
        QTest::newRow("nothing to connect") << "stopped" << false << QStringList() << QStringList()
                                            << QStringList { "Сначала выберите локацию" };
    }
    void togglePower()
    {
        QFETCH(QString, seen);
        QFETCH(bool, locations);
        QFETCH(QStringList, starts);
        QFETCH(QStringList, stops);
        QFETCH(QStringList, toasts);
        Page page(locations);
        page.state->power(seen);
        VORN_TRY_COMPARE(page.startedOn(), starts);
        QCOMPARE(page.driver->stops, stops);
        QCOMPARE(page.toasts, toasts);
    }

    // A connect that ends with an error text toasts it cut to 160
    // characters; a thrown one is toasted the same way.
    void connectFailuresAreToasted()
    {
        Page page;
        // A string where outbounds needs a list makes the connect end with lastError() set.
        page.controller().setLocations({ Location(QStringLiteral("Broken"), { { "outbounds", "none" } }) });
        awaitTask(page.state->togglePower(VpnStatus::stopped));
        QVERIFY(page.controller().lastError());
        QCOMPARE(page.toasts, QStringList { shortenDesktopMessage(*page.controller().lastError()) });

        Page thrown;
        // 170 letters exceed the limit by ten, so the expected toast is the first 160 plus the
        // ellipsis U+2026, 161 characters in all.
        thrown.driver->onStart = [](const test::RecordingDriver::Start&) {
            throw std::runtime_error(QString(170, QLatin1Char('x')).toStdString());
        };
        awaitTask(thrown.state->togglePower(VpnStatus::error));
        QCOMPARE(thrown.toasts, QStringList { QString(160, QLatin1Char('x')) + QChar(0x2026) });
    }

    // No toast once the page has gone, even when the connect leaves an error.
    void noToastAfterThePageIsGone()
    {
        Page gone;
        // This runs inside the connect, so the state dies while its own togglePower() task is
        // unfinished. The error is set after that, and a toast from the rest of the task would
        // land in gone.toasts, which is still alive.
        gone.driver->onStart = [&gone](const test::RecordingDriver::Start&) {
            gone.state.reset();
            gone.controller().setLastError(QStringLiteral("после ухода"));
        };
        DesktopHomePageState* state = gone.state.get();
        awaitTask(state->togglePower(VpnStatus::stopped));
        QVERIFY(!gone.state);
        QVERIFY(gone.toasts.isEmpty());
    }

    // The carried column is both the stored selection and the server named in the status; when it
    // is empty, A is stored instead. The starts column lists the locations the click must connect
    // to.
    void selectLocation_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("carried");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("starts");
        QTest::newRow("stopped: only stored") << "stopped" << "" << "" << "B" << QStringList();
        QTest::newRow("running on it: nothing") << "running" << "A" << "" << "A" << QStringList();
        QTest::newRow("starting on it: nothing") << "starting" << "A" << "" << "A" << QStringList();
        QTest::newRow("running elsewhere: moves") << "running" << "A" << "" << "B" << QStringList { "B" };
        // The tunnel runs on a hidden location; the list shows the fallback
        // A as selected, and choosing A still moves the tunnel.
        QTest::newRow("hidden location in use") << "running" << "H" << "H" << "A" << QStringList { "A" };
    }
    void selectLocation()
    {
        QFETCH(QString, status);
        QFETCH(QString, carried);
        QFETCH(QString, hidden);
        QFETCH(QString, clicked);
        QFETCH(QStringList, starts);
        Page page;
        AppController& c = page.controller();
        c.settings().setSelectedLocation(carried.isEmpty() ? QStringLiteral("A") : carried);
        // H is not among the fixture's locations, so selectedLocation() falls back to A while the
        // status still names H.
        if (!hidden.isEmpty())
            c.settings().setHidden({ hidden });
        c.vpn()->applyStatus(statusMap(status, carried));
        QCOMPARE(c.selectedLocation()->name(), QStringLiteral("A"));
        awaitTask(page.state->selectLocation(*c.findLocation(clicked)));
        QCOMPARE(page.startedOn(), starts);
        // Rows that click the location already carried have nothing new to store. In the hidden
        // row H differs from A, so the click must replace H with A in the settings.
        if (status == "stopped" || carried != clicked)
            QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(clicked));
        QVERIFY(page.toasts.isEmpty());
    }

    void shortening()
    {
        // The limit is inclusive: 160 characters pass unchanged, while 161 lose the last one and
        // gain an ellipsis.
        QCOMPARE(shortenDesktopMessage(QString(160, QLatin1Char('a'))), QString(160, QLatin1Char('a')));
        QCOMPARE(shortenDesktopMessage(QString(161, QLatin1Char('a'))),
            QString(160, QLatin1Char('a')) + QStringLiteral("…"));
        QCOMPARE(shortenDesktopMessage(QString()), QString());
    }

    // The left column takes 42 percent of the page, held between 300 and 520. A page of 1400 would
    // give 588 and is lowered to 520; 714 would give 299.88 and is raised to 300.
    void columnWidth_data()
    {
        QTest::addColumn<double>("page");
        QTest::addColumn<double>("left");
        QTest::newRow("window minimum") << 820.0 << 344.4;
        QTest::newRow("1000") << 1000.0 << 420.0;
        QTest::newRow("1400 lowered") << 1400.0 << 520.0;
        QTest::newRow("714 raised") << 714.0 << 300.0;
        QTest::newRow("narrow") << 400.0 << 300.0;
    }
    void columnWidth()
    {
        QFETCH(double, page);
        QFETCH(double, left);
        QVERIFY(qFuzzyCompare(DesktopHomePageState::leftColumnWidth(page), left));
    }

    // Nothing set up: the empty state; a proxy flips to the main layout at
    // once; a stored subscription link alone shows the main layout.
    void emptyState()
    {
        Page page(false);
        QVERIFY(page.state->emptyState());
        // Attached after the setup in Page, so the count covers the added proxy alone and must be
        // exactly one.
        QSignalSpy layout(page.state.get(), &DesktopHomePageState::layoutChanged);
        awaitTask(page.controller().addProxies({ QStringLiteral("socks5://127.0.0.1:1080#Мой") }));
        QCOMPARE(layout.size(), 1);
        QVERIFY(!page.state->emptyState());
        QVERIFY(!page.state->hasSubscription());

        Page linked(false);
        linked.controller().settings().setSubscriptionUrl(QStringLiteral("https://sub.example/s/abc"));
        linked.controller().notify();
        QVERIFY(!linked.state->emptyState());
        QVERIFY(linked.state->hasSubscription());
    }

    // One automatic ping per page state, only when asked for, with
    // locations and no run under way.
    void autoPing()
    {
        Page off;
        QVERIFY(!off.state->autoPing());
        QVERIFY(off.controller().pinging().isEmpty());

        Page on;
        on.controller().settings().setPingMethod(QStringLiteral("tcp"));
        on.controller().settings().setPingAuto(true);
        // Shares the controller of on but has not pinged itself, so its refusal below comes from
        // the run under way. Declared after on, it is destroyed before the controller it points
        // to.
        DesktopHomePageState second;
        second.setController(&on.controller());
        QVERIFY(on.state->autoPing());
        QVERIFY(!on.controller().pinging().isEmpty());
        QVERIFY(!second.autoPing()); // a run is under way
        QVERIFY(!on.state->autoPing()); // once per state
        VORN_TRY_VERIFY_WITH_TIMEOUT(on.controller().pinging().isEmpty(), 10000);

        Page none(false);
        none.controller().settings().setPingAuto(true);
        QVERIFY(!none.state->autoPing());
    }
};

QTEST_MAIN(TestDesktopHomePage)
#include "tst_desktophomepage.moc"
