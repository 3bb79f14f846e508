/*
 * Runs HelperClient against a FakeHelper that listens on a socket in a temporary folder. A test
 * sets the reply through a handler, drives the client's coroutine to its end with test::finish,
 * then checks the result, the exact request lines the helper received, or the log. Failures reach
 * the caller in different forms, and the tests pin down which: an empty optional, false with a
 * logged warning, an exception, or silence. Where a time limit matters, a FakeClock replaces the
 * system clock so the limit passes without real waiting.
 */
#include "peers/eventwait.h"
#include "store/applog.h"
#include "base/helperclient.h"
#include "peers/fakehelper.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

class TestHelperClient : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir { QStringLiteral("/tmp/vh-XXXXXX") };
    SystemClock m_clock;
    // The client is not handed this log, yet setSystemProxyFailures expects its warning here, so a
    // log has to exist while a test runs.
    std::unique_ptr<AppLog> m_log;

    DesktopPaths paths() const
    {
        DesktopPaths p;
        p.helperSocket = m_dir.filePath(QStringLiteral("helper.sock"));
        // The two ports differ so that a swap shows up: set_proxy must carry 2081 as http_port and
        // 2080 as socks_port.
        p.socksPort = 2080;
        p.httpPort = 2081;
        return p;
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row too, so a count of log lines covers one
    // row. Resetting in cleanup destroys the old log before the next one is built.
    void init() { m_log = std::make_unique<AppLog>(&m_clock, QString()); }
    void cleanup() { m_log.reset(); }

    // A version comes back when ok is the JSON value true and a version is there. The text "true"
    // does not count, and a reply that is no object or no JSON gives none instead of an exception.
    void versionAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("present");
        QTest::newRow("ok") << QByteArray("{\"ok\":true,\"version\":\"2.0.0\"}") << "2.0.0" << true;
        QTest::newRow("not ok") << QByteArray("{\"ok\":false,\"version\":\"2.0.0\"}") << "" << false;
        QTest::newRow("ok without version") << QByteArray("{\"ok\":true}") << "" << false;
        QTest::newRow("ok as text") << QByteArray("{\"ok\":\"true\",\"version\":\"2\"}") << "" << false;
        QTest::newRow("list") << QByteArray("[]") << "" << false;
        QTest::newRow("garbage") << QByteArray("nonsense") << "" << false;
        QTest::newRow("closed at once") << QByteArray() << "" << false;
    }
    void versionAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        QFETCH(bool, present);
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([reply](const json&) { return std::optional<QByteArray>(reply); });
        // The temporary client lives until the end of the full expression, so it outlasts the
        // coroutine that finish runs.
        const std::optional<QString> version = test::finish(HelperClient(paths(), &m_clock).helperVersion());
        QCOMPARE(version.has_value(), present);
        if (present)
            QCOMPARE(*version, expected);
        // Comparing the whole list also proves that a bad reply does not make the client ask
        // again.
        QCOMPARE(helper.rawLines(), QList<QByteArray> { QByteArray("{\"op\":\"version\"}") });
    }

    // Nothing listens on the socket here. The two queries turn that into an empty optional, while
    // the bare helperRequest lets HelperExchangeError through.
    void noDaemonGivesNoneQuickly()
    {
        QElapsedTimer timer;
        timer.start();
        const HelperClient client(paths(), &m_clock);
        QVERIFY(!test::finish(client.helperVersion()));
        QVERIFY(!test::finish(client.tunStatus()));
        // One bound for both queries together, in real time.
        QVERIFY(timer.elapsed() < 3500);
        QVERIFY_THROWS_EXCEPTION(HelperExchangeError, test::finish(client.helperRequest(json { { "op", "status" } })));
    }

    // A list is valid JSON but not an answer: helperRequest throws HelperError with a fixed
    // message and an empty detail.
    void replyThatIsNoObject()
    {
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([](const json&) { return std::optional<QByteArray>("[]"); });
        try {
            test::finish(HelperClient(paths(), &m_clock).helperRequest(json { { "op", "status" } }));
            QFAIL("no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.message(), QStringLiteral("помощник ответил непонятно"));
            QCOMPARE(e.detail(), QString());
        }
    }

    // The reply ends at the first newline. Parsing all the bytes as one document would fail on the
    // list and the x that follow.
    void onlyFirstLineCounts()
    {
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([](const json&) { return std::optional<QByteArray>("{\"running\":true}\n[]\nx"); });
        QCOMPARE(test::finish(HelperClient(paths(), &m_clock).tunStatus()), std::optional<bool>(true));
    }

    // Three outcomes in one int: 1 running, 0 stopped, -1 no answer. An object without "running"
    // counts as stopped, but a list gives no answer.
    void tunStatus_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("expected"); // -1 none
        QTest::newRow("running") << QByteArray("{\"running\":true}") << 1;
        QTest::newRow("stopped") << QByteArray("{\"running\":false}") << 0;
        QTest::newRow("empty object") << QByteArray("{}") << 0;
        QTest::newRow("not an object") << QByteArray("[true]") << -1;
    }
    void tunStatus()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, expected);
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([reply](const json&) { return std::optional<QByteArray>(reply); });
        const std::optional<bool> running = test::finish(HelperClient(paths(), &m_clock).tunStatus());
        QCOMPARE(running.has_value() ? int(*running) : -1, expected);
    }

    // The reply's error becomes the message and its log the detail. A refusal without an error
    // gets a default message.
    void tunUpRefusals_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::newRow("bare refusal") << QByteArray("{\"ok\":false}") << "ядро не запустилось"
                                      << "";
        QTest::newRow("error and log") << QByteArray("{\"ok\":false,\"error\":\"utun failed\",\"log\":\"a\\nb\"}")
                                       << "utun failed"
                                       << "a\nb";
    }
    void tunUpRefusals()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([reply](const json&) { return std::optional<QByteArray>(reply); });
        try {
            test::finish(HelperClient(paths(), &m_clock).tunUp(QStringLiteral("[1]"), 42));
            QFAIL("no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.detail(), detail);
            // text() joins the two with a newline, and leaves the newline out when there is no
            // detail.
            QCOMPARE(e.text(), detail.isEmpty() ? message : message + "\n" + detail);
        }
        // The configuration travels as a string, so [1] arrives in quotes and not as a nested
        // list. value(0) yields an empty array if no line came, which fails the comparison without
        // reading past the end.
        QCOMPARE(helper.rawLines().value(0), QByteArray("{\"op\":\"tun_up\",\"config\":\"[1]\",\"app_pid\":42}"));
    }

    // No handler is set, so the fake's own default reply has to count as acceptance. The quotes in
    // the configuration must arrive escaped and the é as plain UTF-8.
    void tunUpAcceptedAndRequestsInOrder()
    {
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        const HelperClient client(paths(), &m_clock);
        test::finish(client.tunUp(QStringLiteral("[\"é\"]"), 7));
        QVERIFY(test::finish(client.setSystemProxy()));
        test::finish(client.clearSystemProxy());
        test::finish(client.tunDown());
        QCOMPARE(helper.rawLines(),
            (QList<QByteArray> { QByteArray("{\"op\":\"tun_up\",\"config\":\"[\\\"é\\\"]\",\"app_pid\":7}"),
                QByteArray("{\"op\":\"set_proxy\",\"http_port\":2081,\"socks_port\":2080}"),
                QByteArray("{\"op\":\"clear_proxy\"}"), QByteArray("{\"op\":\"tun_down\"}") }));
    }

    // The limit for tun_up is 40 seconds on the client's clock: still waiting after 39, failed
    // after one more.
    void tunUpReplyAfterLimitTimesOut()
    {
        FakeClock clock;
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([](const json&) { return std::nullopt; }); // never answers
        const HelperClient client(paths(), &clock);
        bool failed = false;
        bool done = false;
        // The lambda captures nothing because its closure is gone after this statement, while the
        // coroutine is still suspended. Parameters are kept in the coroutine's frame.
        [](HelperClient c, bool& f, bool& d) -> QCoro::Task<> {
            try {
                co_await c.tunUp(QStringLiteral("[]"), 1);
            } catch (const HelperExchangeError&) {
                f = true;
            }
            d = true;
        }(client, failed, done);
        // Wait for the request to arrive first; a clock moved earlier could run ahead of the start
        // of the client's wait.
        VORN_TRY_COMPARE(helper.requests().size(), 1);
        clock.advance(39s);
        // Runs the event loop for a moment, so that a timeout that came too early would show in
        // done.
        QTest::qWait(20);
        QVERIFY(!done);
        clock.advance(1s);
        VORN_TRY_VERIFY(done);
        QVERIFY(failed);
    }

    void setSystemProxyFailures_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("warning");
        QTest::newRow("refused") << true << QByteArray("{\"ok\":false,\"error\":\"no rights\"}")
                                 << "W/macOS: macOS system proxy: no rights";
        // The expected text stops after the colon and is matched with contains, so the wording of
        // the socket error is left open.
        QTest::newRow("no helper") << false << QByteArray()
                                   << "W/macOS: macOS system proxy: помощник vorn недоступен: ";
    }
    void setSystemProxyFailures()
    {
        QFETCH(bool, listening);
        QFETCH(QByteArray, reply);
        QFETCH(QString, warning);
        test::FakeHelper helper(paths().helperSocket);
        if (listening)
            QVERIFY(helper.listen());
        helper.setHandler([reply](const json&) { return std::optional<QByteArray>(reply); });
        QVERIFY(!test::finish(HelperClient(paths(), &m_clock).setSystemProxy()));
        QCOMPARE(m_log->lines().size(), 1);
        QVERIFY2(m_log->lines().first().contains(warning), qPrintable(m_log->lines().first()));
    }

    // With no helper there, tunDown and clearSystemProxy neither throw nor log, unlike tunUp and
    // setSystemProxy.
    void ignoredFailuresStayQuiet()
    {
        const HelperClient client(paths(), &m_clock);
        test::finish(client.tunDown());
        test::finish(client.clearSystemProxy());
        QVERIFY(m_log->lines().isEmpty());
    }

    void versionPollUsesShortLimit()
    {
        FakeClock clock;
        test::FakeHelper helper(paths().helperSocket);
        QVERIFY(helper.listen());
        helper.setHandler([](const json&) { return std::nullopt; });
        const std::optional<QString> version
            = test::finish(HelperClient(paths(), &clock).helperVersion(), &clock, 500ms);
        QVERIFY(!version);
        // A new FakeClock gives the starting time, so the difference is the fake time spent: under
        // 4 seconds, against 40 for tun_up.
        QVERIFY(clock.nowMs() - FakeClock().nowMs() < 4000);
    }
};

// Gives the tests a QCoreApplication, and so an event loop, without a GUI. The moc include after
// it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHelperClient)
#include "tst_helperclient.moc"
