/*
 * Drives DesktopCoreManager through starts, stops and failures with real child processes and a
 * scripted helper on a local socket. The test executable plays the core as well: init() writes
 * shell wrappers that run it again with `--fake-core`, and main() sends such a run to
 * runFakeCore(). A test picks the core's behaviour through environment variables, which the child
 * inherits, so they have to be set before start(). The outcome is read from the status maps
 * collected in m_published, the requests the helper recorded, and the files the core leaves
 * behind. Where waiting would be long, a FakeClock replaces real time.
 */
#include "peers/eventwait.h"
#include "store/applog.h"
#include "core/desktopcoremanager.h"
#include "peers/fakehelper.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

// ---- The scripted core: this test executable run as `vorn` -------------

QByteArray g_markPath;

// Leaves an empty file as proof that SIGTERM arrived, then ends the process with code 0. A signal
// handler may call only async-signal-safe functions, hence open, close and _exit on a path
// prepared beforehand, with no Qt file classes and no exit handlers.
extern "C" void markTerminated(int)
{
    const int fd = ::open(g_markPath.constData(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0)
        ::close(fd);
    ::_exit(0);
}

// Plays the core, or a mute helper, as the arguments and environment ask. The wrapper puts
// `--fake-core` in argv[1], so the manager's own arguments begin at argv[2], and argv[3] is read
// as the path of the configuration file.
int runFakeCore(int argc, char** argv)
{
    // Answered before the started file is written: a version probe must not look like a launch to
    // the tests that check m_started is absent.
    if (argc == 3 && qstrcmp(argv[2], "version") == 0) {
        std::printf("vorn 9.9.9\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[2], "__helper") == 0)
        return app.exec(); // a helper that never answers
    const QString mode = qEnvironmentVariable("VORN_FAKE_CORE_MODE", QStringLiteral("serve"));
    // The file stays empty; that it exists tells a test the core was launched for a run.
    if (const QString started = qEnvironmentVariable("VORN_FAKE_CORE_STARTED"); !started.isEmpty()) {
        QFile f(started);
        f.open(QIODevice::WriteOnly);
    }
    // Filled before the handler is installed, because a SIGTERM may arrive right after that and
    // the handler reads this path.
    g_markPath = qgetenv("VORN_FAKE_CORE_MARK");
    // With SIGTERM ignored only SIGKILL ends the process, and no mark is written. Without a mark
    // path the signal keeps its default action.
    if (mode == QLatin1String("ignore-term"))
        std::signal(SIGTERM, SIG_IGN);
    else if (!g_markPath.isEmpty())
        std::signal(SIGTERM, markTerminated);

    // Writes 15 lines to stdout and one to stderr, 16 in all, more than the 12 an error message
    // quotes. Stdout is buffered on a pipe and leaves at exit, so the stderr line can overtake the
    // numbered ones.
    if (mode == QLatin1String("exit")) {
        for (int i = 1; i <= 15; ++i)
            std::printf("line %d\n", i);
        std::fprintf(stderr, "fatal: no luck\n");
        return 3;
    }
    // Each line is 43 to 46 bytes long, which makes about 137,000 bytes. All of it is written
    // before the port opens, so the manager has to keep reading: a full pipe would block the core
    // here and the start would fail.
    if (mode == QLatin1String("flood")) {
        const QByteArray line(40, 'x');
        for (int i = 0; i < 3000; ++i)
            std::printf("%d %s\n", i, line.constData());
        std::fflush(stdout);
    }
    std::printf("fake core: ready\n");
    // Stdout on a pipe is block buffered. Without the flush this line would stay in the process
    // while it runs, and the tests that look for it in the output would not find it.
    std::fflush(stdout);
    std::fprintf(stderr, "fake core: stderr line\n");
    std::fflush(stderr);
    // Returns to the event loop before anything listens, so the process lives on while its SOCKS
    // port stays closed.
    if (mode == QLatin1String("silent"))
        return app.exec();

    QFile configFile(QString::fromLocal8Bit(argv[3]));
    configFile.open(QIODevice::ReadOnly);
    // With exceptions switched off, broken text gives a discarded value. That is no array, so the
    // next line falls back to an empty object, and the API gets any free port and an empty secret.
    const json config = json::parse(configFile.readAll().toStdString(), nullptr, false);
    // The manager appends its API entry after the entries of the given configuration, so the last
    // one holds the address and the secret.
    const json api = config.is_array() && !config.empty() ? config.back() : json::object();
    const QString address = QString::fromStdString(api.value("clash_api_address", "127.0.0.1:0"));
    const QByteArray secret = QByteArray::fromStdString(api.value("secret", ""));

    QTcpServer socks;
    socks.listen(QHostAddress::LocalHost, quint16(qEnvironmentVariableIntValue("VORN_FAKE_CORE_PORT")));
    // A port probe needs no more than an accepted connection, so each socket is dropped without a
    // byte of SOCKS being spoken.
    QObject::connect(&socks, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = socks.nextPendingConnection())
            s->deleteLater();
    });
    QTcpServer apiServer;
    apiServer.listen(QHostAddress::LocalHost, quint16(address.section(u':', 1).toUInt()));
    const QByteArray answer = qgetenv("VORN_FAKE_CORE_API");
    QObject::connect(&apiServer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = apiServer.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, secret, answer] {
                // Peeking leaves the bytes in the socket's buffer. If the headers arrive in two
                // parts, the first call returns without an answer and the second sees the whole
                // request from its start.
                const QByteArray request = s->peek(65536);
                if (!request.contains("\r\n\r\n"))
                    return;
                // The header has to match as a full line, with the secret from the configuration,
                // so a pass proves that the manager sends the secret it wrote. An answer of `401`
                // refuses even a correct request.
                const bool authorised = request.contains("\r\nAuthorization: Bearer " + secret + "\r\n")
                    && request.startsWith("GET /connections ") && answer != "401";
                // The default download total has a fraction on purpose: the manager must report
                // 1234.9 as 1234.
                const QByteArray body = authorised
                    ? (answer.isEmpty() ? QByteArray("{\"downloadTotal\":1234.9,\"uploadTotal\":56}") : answer)
                    : QByteArray("unauthorized");
                s->write((authorised ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 401 Unauthorized\r\n")
                    + QByteArray("Content-Type: application/json\r\nConnection: close\r\nContent-Length: ")
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes after the written bytes have gone out; the disconnected signal then frees
                // the socket.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return app.exec();
}

// ---- Helpers of the tests ---------------------------------------------

quint16 freePort()
{
    // The system picks a port for this server, which gives it up on return, so that the core can
    // bind the same number later.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Keeps order and repeats, so a comparison covers the whole sequence of states and an extra or
// missing one fails the test.
QStringList statuses(const QList<QVariantMap>& maps)
{
    QStringList out;
    for (const QVariantMap& m : maps)
        out << m.value(QStringLiteral("status")).toString();
    return out;
}

// Gives the permission bits alone, without the file type: a regular file with mode 0100600 comes
// out as 0600. A path that cannot be read gives -1, which equals no expected mode.
int fileMode(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Signal 0 delivers nothing and only asks whether the process exists. The guard matters because 0
// and negative numbers address process groups. An exited child counts as alive until its parent
// has collected it, so false also shows that it was reaped.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// A file that cannot be opened reads as empty, so a JSON parse of the result throws and the test
// fails there.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both ends are included: 4 to 14 gives 11 lines.
QStringList numberedLines(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

} // namespace

// init() gives each test a new folder, log and helper. Managers are local to the tests, so they
// are gone before cleanup() removes what they use.
class TestDesktopCoreManager : public QObject {
    Q_OBJECT

    SystemClock m_systemClock;
    // The manager is not handed this log, yet logged() finds its lines here, so the log has to be
    // in place before a manager writes.
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::FakeHelper> m_helper;
    // Every status map the manager has published, oldest first; init() empties it for the next
    // test.
    QList<QVariantMap> m_published;
    DesktopPaths m_paths;
    // Files created by the scripted core: m_mark when it receives SIGTERM, m_started when it is
    // launched for more than a version probe. Their absence is evidence too.
    QString m_mark;
    QString m_started;

    // Without a clock the manager runs on real time. A test that passes a FakeClock declares it
    // before the manager, so that the clock outlives the timers set on it.
    std::unique_ptr<DesktopCoreManager> makeManager(Clock* clock = nullptr)
    {
        return std::make_unique<DesktopCoreManager>(
            [this](const QVariantMap& m) { m_published << m; }, clock ? clock : &m_systemClock, m_paths);
    }

    // Returns the names of the run folders still present, joined by commas. An empty string means
    // that all were removed, and a failed comparison shows which one was left.
    QString sessionDirs() const
    {
        return QDir(m_paths.tempDir).entryList({ QStringLiteral("vorn_session_*") }, QDir::Dirs).join(u',');
    }

    // With nothing published the index is -1, for which QList::value() gives an empty map, and the
    // result is an empty string, not a crash.
    QString lastError() const
    {
        return m_published.value(m_published.size() - 1).value(QStringLiteral("error")).toString();
    }

    bool logged(const QString& text) const
    {
        for (const QString& line : m_log->lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row sees the files,
    // ports or settings of another.
    void init()
    {
        m_log = std::make_unique<AppLog>(&m_systemClock, QString());
        // The short name under /tmp leaves room for the helper's socket: the path of a Unix socket
        // is limited to about a hundred bytes.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vm-XXXXXX"));
        m_published.clear();
        const QString root = m_dir->path();
        m_paths = DesktopPaths();
        m_paths.helperSocket = root + QStringLiteral("/helper.sock");
        m_paths.installedHelper = root + QStringLiteral("/installed/local.vorn.helper");
        // The quotes test the escaping in TUN mode, where this folder is written into the JSON
        // configuration.
        m_paths.geoDir = root + QStringLiteral("/geo \"dir\"");
        m_paths.helperCoreLog = root + QStringLiteral("/run/core.log");
        // A quote and a backslash must not break the configuration.
        m_paths.resourcesDir = root + QStringLiteral("/Res \"q\" \\ ources");
        m_paths.tempDir = root + QStringLiteral("/tmp");
        m_paths.socksPort = freePort();
        m_paths.httpPort = freePort();
        QDir().mkpath(m_paths.tempDir);
        QDir().mkpath(m_paths.resourcesDir);
        QDir().mkpath(QFileInfo(m_paths.installedHelper).absolutePath());

        // `exec` replaces the shell, so the process id and the signals the manager uses belong to
        // the scripted core itself. "$@" passes the arguments on unchanged: a call with `version`
        // arrives as `--fake-core version`.
        const QByteArray wrapper
            = "#!/bin/sh\nexec '" + QCoreApplication::applicationFilePath().toUtf8() + "' --fake-core \"$@\"\n";
        // The same script serves as the bundled core and as the installed helper; runFakeCore()
        // tells them apart by the arguments.
        for (const QString& path : { m_paths.resourceCorePath(), m_paths.installedHelper }) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(wrapper);
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        m_helper = std::make_unique<test::FakeHelper>(m_paths.helperSocket);
        // The number the scripted core prints for `version`. With this answer a proxy start goes
        // straight on to `set_proxy`.
        m_helper->answerVersion(QStringLiteral("9.9.9"));
        QVERIFY(m_helper->listen());

        m_mark = root + QStringLiteral("/terminated");
        m_started = root + QStringLiteral("/started");
        // All variables are set again for each test, because what an earlier one put into the
        // environment stays in this process and would reach the next core.
        qputenv("VORN_FAKE_CORE_MODE", "serve");
        qputenv("VORN_FAKE_CORE_PORT", QByteArray::number(m_paths.socksPort));
        qputenv("VORN_FAKE_CORE_MARK", m_mark.toUtf8());
        qputenv("VORN_FAKE_CORE_STARTED", m_started.toUtf8());
        // An empty value selects the default totals in runFakeCore().
        qputenv("VORN_FAKE_CORE_API", "");
    }
    void cleanup()
    {
        // The helper goes before the folder that holds its socket.
        m_helper.reset();
        m_dir.reset();
        m_log.reset();
    }

    void outputTail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tail");
        QTest::newRow("empty") << "" << 12 << "(no process output)";
        QTest::newRow("blank lines only") << " \n\t\n\n" << 12 << "(no process output)";
        QTest::newRow("blank lines dropped") << "a\n\n  \nb\n" << 12 << "a\nb";
        QTest::newRow("last count") << numberedLines(1, 20).join(u'\n') << 12 << numberedLines(9, 20).join(u'\n');
        QTest::newRow("lines kept as they are") << "  x  \ny" << 1 << "y";
    }
    void outputTail()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, tail);
        // The qualifier is needed: inside the class the plain name finds this test method, which
        // hides the function under test.
        QCOMPARE(vorn::outputTail(text, count), tail);
    }

    void describeTunFailure_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("helperLog");
        QTest::addColumn<QString>("expected");
        const QString many = numberedLines(1, 14).join(u'\n') + QStringLiteral("\nOperation NOT Permitted\n\n");
        QTest::newRow("utun refused, last lines")
            << "x" << many << ""
            << "macOS не дала создать utun.\n\n" + numberedLines(4, 14).join(u'\n') + "\nOperation NOT Permitted";
        QTest::newRow("no route") << "x"
                                  << "route: no default route"
                                  << ""
                                  << "Нет сети: у Mac нет маршрута по умолчанию.\n\nroute: no default route";
        // The text fits two causes. The missing network is reported, so that check has to stay
        // ahead of the one for a busy port.
        QTest::newRow("offline before busy port")
            << "x"
            << "Offline\naddress already in use"
            << ""
            << "Нет сети: у Mac нет маршрута по умолчанию.\n\nOffline\naddress already in use";
        QTest::newRow("busy port") << "x"
                                   << "bind: Address already in use"
                                   << ""
                                   << "Порт занят другой программой.\n\nbind: Address already in use";
        // With no detail from the helper the log file supplies the tail. This is also the group of
        // rows where the error's own message is shown; a recognised cause replaces it, which is
        // why the rows above can use a plain `x`.
        QTest::newRow("other, helper's log") << "ядро не запустилось"
                                             << ""
                                             << "boom\n"
                                             << "Режим VPN не включился: ядро не запустилось.\n\nboom";
        // With neither source the sentence stands alone, without the placeholder that outputTail()
        // gives for empty text.
        QTest::newRow("other, no log at all") << "ядро не запустилось"
                                              << ""
                                              << ""
                                              << "Режим VPN не включился: ядро не запустилось.";
    }
    void describeTunFailure()
    {
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(QString, helperLog);
        QFETCH(QString, expected);
        // Rows without a log leave the file, and even its folder, absent, so they also cover a log
        // that cannot be opened.
        if (!helperLog.isEmpty()) {
            QDir().mkpath(QFileInfo(m_paths.helperCoreLog).absolutePath());
            QFile f(m_paths.helperCoreLog);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(helperLog.toUtf8());
        }
        const auto manager = makeManager();
        QCOMPARE(manager->describeTunFailure(HelperError(message, detail)), expected);
    }

    void apiSecret()
    {
        const QString a = DesktopCoreManager::randomApiSecret();
        const QString b = DesktopCoreManager::randomApiSecret();
        QCOMPARE(a.size(), 24);
        QVERIFY(a != b);
        // The ASCII bound is needed because isLetterOrNumber() also accepts letters and digits of
        // other scripts.
        for (const QChar c : a + b)
            QVERIFY(c.unicode() < 128 && c.isLetterOrNumber());
    }

    void busyPort_data()
    {
        QTest::addColumn<bool>("socks");
        QTest::newRow("SOCKS") << true;
        QTest::newRow("HTTP") << false;
    }
    void busyPort()
    {
        QFETCH(bool, socks);
        QTcpServer other;
        // Held until the test ends, so the port is still taken when the manager looks at it.
        QVERIFY(other.listen(QHostAddress::LocalHost, socks ? m_paths.socksPort : m_paths.httpPort));
        const auto manager = makeManager();
        test::finish(manager->start(QStringLiteral("5555|u|p"), QStringLiteral("[]"), QStringLiteral("Рига"), false));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        QCOMPARE(lastError(),
            QStringLiteral("Порт %1 %2 на этом Mac занят другой программой. Закройте её и подключитесь снова.")
                .arg(socks ? QStringLiteral("SOCKS") : QStringLiteral("HTTP"))
                .arg(other.serverPort()));
        QCOMPARE(m_published.last().value(QStringLiteral("server")).toString(), QStringLiteral("Рига"));
        QCOMPARE(m_published.last().value(QStringLiteral("check")).toString(), QStringLiteral("5555|u|p"));
        // No run folder, no launched core and no request to the helper: the ports are checked
        // before any of these steps, so a busy port leaves nothing to undo.
        QCOMPARE(sessionDirs(), QString());
        QVERIFY(!QFile::exists(m_started));
        QVERIFY(m_helper->requests().isEmpty());
        QVERIFY(logged(QStringLiteral("E/VPN: macOS start failed: Порт")));
    }

    void proxyModeRunsAndStops()
    {
        const auto manager = makeManager();
        // The whole number written as 1.0 checks that rewriting the configuration keeps it a float
        // and does not shorten it to 1.
        const QString config
            = QStringLiteral("[{\"type\":\"socks\",\"geo\":\"__VORN_FILES_DIR__/geoip.dat\",\"n\":1.0}]");
        test::finish(manager->start(QStringLiteral("5555|u|p"), config, QStringLiteral("Рига"), false));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("running") }));
        const QVariantMap running = m_published.last();
        // The start time is a wall-clock value in milliseconds; ten seconds of slack allow for a
        // slow machine.
        QVERIFY(
            qAbs(running.value(QStringLiteral("since")).toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 10000);
        QVERIFY(running.value(QStringLiteral("error")).isNull());
        QVERIFY(logged(QStringLiteral("I/VPN: core: vorn-core (macOS proxy)")));

        // The run directory and its configuration are the owner's alone.
        const QString dir = manager->sessionDir();
        QVERIFY(QFileInfo(dir).fileName().startsWith(QStringLiteral("vorn_session_")));
        QCOMPARE(fileMode(dir), 0700);
        const QString file = dir + QStringLiteral("/vorn-core.json");
        QCOMPARE(fileMode(file), 0600);
        const json written = json::parse(readAll(file).toStdString());
        // The one entry given, plus the API entry the manager adds.
        QCOMPARE(written.size(), std::size_t(2));
        // In proxy mode the placeholder becomes the resources folder, whose quote and backslash
        // have to survive the JSON. TUN mode uses the geo folder instead.
        QCOMPARE(QString::fromStdString(written[0]["geo"]), m_paths.resourcesDir + QStringLiteral("/geoip.dat"));
        QVERIFY(written[0]["n"].is_number_float());
        QVERIFY(QString::fromStdString(written[1]["clash_api_address"]).startsWith(QStringLiteral("127.0.0.1:")));
        QCOMPARE(QString::fromStdString(written[1]["secret"]).size(), 24);

        QCOMPARE(m_helper->ops(), (QStringList { QStringLiteral("version"), QStringLiteral("set_proxy") }));
        QVERIFY(manager->systemProxySet());
        QCOMPARE(test::finish(manager->trafficTotals()), (std::optional<std::pair<qint64, qint64>>({ 1234, 56 })));
        // The two streams come through separate pipes, so the stderr line may arrive later than
        // the status, and either line may end up last in the log text below.
        VORN_TRY_VERIFY(manager->output().contains(QStringLiteral("fake core: stderr line\n")));
        QVERIFY(manager->output().contains(QStringLiteral("fake core: ready\n")));
        QVERIFY(manager->coreLogText().endsWith(QStringLiteral("fake core: stderr line"))
            || manager->coreLogText().endsWith(QStringLiteral("fake core: ready")));

        // The system proxy is cleared while the core still runs.
        const qint64 pid = manager->process()->processId();
        // Set from the helper's signal while stop() is running. Clearing the proxy after the core
        // has ended would leave a moment in which the system sends traffic to a closed port.
        bool coreAliveAtClear = false;
        connect(m_helper.get(), &test::FakeHelper::requestReceived, this, [&](const QString& op) {
            if (op == QStringLiteral("clear_proxy"))
                coreAliveAtClear = !QFile::exists(m_mark) && processAlive(pid);
        });
        test::finish(manager->stop(QStringLiteral("power button")));
        QVERIFY(coreAliveAtClear);
        // The mark shows that the core ended through SIGTERM and did not have to be killed.
        QVERIFY(QFile::exists(m_mark));
        QVERIFY(!processAlive(pid));
        // The first two states belong to the start and were compared above.
        QCOMPARE(statuses(m_published).mid(2), (QStringList { QStringLiteral("stopping"), QStringLiteral("stopped") }));
        QCOMPARE(m_published.last().value(QStringLiteral("since")).toLongLong(), 0);
        QCOMPARE(m_published.last().value(QStringLiteral("server")).toString(), QStringLiteral("Рига"));
        QVERIFY(!QFile::exists(dir));
        QVERIFY(!manager->isUp());
        QCOMPARE(m_helper->ops().last(), QStringLiteral("clear_proxy"));
        QVERIFY(!test::finish(manager->trafficTotals()));
        QVERIFY(logged(QStringLiteral("I/VPN: stop requested from power button")));
    }

    void trafficTotals_data()
    {
        QTest::addColumn<QByteArray>("api");
        // The manager gives no totals at all in such a row; -1 is a sign for the test and not a
        // value it returns.
        QTest::addColumn<qint64>("rx"); // -1: none
        QTest::addColumn<qint64>("tx");
        QTest::newRow("unauthorised") << QByteArray("401") << qint64(-1) << qint64(-1);
        // Missing fields count as zero, while an answer that is no JSON object gives no totals.
        QTest::newRow("empty object") << QByteArray("{}") << qint64(0) << qint64(0);
        QTest::newRow("not json") << QByteArray("<html>") << qint64(-1) << qint64(-1);
        QTest::newRow("a list") << QByteArray("[1,2]") << qint64(-1) << qint64(-1);
        // 8589934592 is 2^33, too large for 32 bits, so a narrower integer on the way would show.
        // The fraction of 7.9 is cut off, not rounded.
        QTest::newRow("big numbers") << QByteArray("{\"downloadTotal\":8589934592,\"uploadTotal\":7.9}")
                                     << qint64(8589934592) << qint64(7);
    }
    void trafficTotals()
    {
        QFETCH(QByteArray, api);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        // Has to come before start(): the child gets a copy of the environment when it is
        // launched.
        qputenv("VORN_FAKE_CORE_API", api);
        FakeClock clock; // the port's retry delay passes without waiting
        const auto manager = makeManager(&clock);
        // Before a start there is no core to ask, and the result is empty without an error.
        QVERIFY(!test::finish(manager->trafficTotals()));
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false), &clock);
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        const auto totals = test::finish(manager->trafficTotals());
        QCOMPARE(totals.has_value(), rx >= 0);
        if (totals) {
            QCOMPARE(totals->first, rx);
            QCOMPARE(totals->second, tx);
        }
        test::finish(manager->stop(QStringLiteral("quit")));
    }

    void coreExitsAtOnce()
    {
        qputenv("VORN_FAKE_CORE_MODE", "exit");
        const auto manager = makeManager();
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        const QString error = lastError();
        QVERIFY2(error.startsWith(QStringLiteral("Ядро vorn остановилось при запуске.\n")), qPrintable(error));
        // The last 12 lines of both streams, whatever their interleaving.
        QCOMPARE(error.split(u'\n').size(), 13);
        QVERIFY(error.contains(QStringLiteral("line 15")));
        QVERIFY(!error.contains(QStringLiteral("line 2\n")));
        QCOMPARE(sessionDirs(), QString());
        // The failed start has cleaned up after itself: no folder, no process object, and the
        // system proxy was not touched.
        QVERIFY(!manager->process());
        QVERIFY(!m_helper->ops().contains(QStringLiteral("set_proxy")));
    }

    void portNeverOpens()
    {
        qputenv("VORN_FAKE_CORE_MODE", "silent");
        FakeClock clock;
        const auto manager = makeManager(&clock);
        const qint64 before = clock.nowMs();
        // One step per retry: each refused attempt is answered within a step.
        // The clock waits for the core to run: its version probe and launch
        // are real processes, slower than the steps under a sanitizer.
        bool coreRan = false;
        // Once true it stays true. The manager ends the core when it gives up, and if the answer
        // then fell back to false the clock would stop before the start could finish.
        const auto coreRuns = [&manager, &coreRan] {
            coreRan = coreRan || (manager->process() && manager->process()->state() == QProcess::Running);
            return coreRan;
        };
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false), &clock,
            DesktopCoreManager::kPortRetryDelay, coreRuns);
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        // The first line names the port; the rest is the core's output, checked next.
        QCOMPARE(
            lastError().section(u'\n', 0, 0), QStringLiteral("Ядро vorn не открыло порт %1.").arg(m_paths.socksPort));
        QVERIFY(lastError().contains(QStringLiteral("fake core: ready")));
        // The steps of the fake clock add up to at least 20 s before the manager gives up, though
        // little real time passes.
        QVERIFY(clock.nowMs() - before >= 20000);
        QVERIFY(QFile::exists(m_mark)); // terminated on the way out
        QCOMPARE(sessionDirs(), QString());
    }

    void coreIgnoringSigtermIsKilled()
    {
        qputenv("VORN_FAKE_CORE_MODE", "ignore-term");
        FakeClock clock;
        const auto manager = makeManager(&clock);
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false), &clock, 20ms);
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        // Taken before the stop, after which the process object may no longer be there to ask.
        const qint64 pid = manager->process()->processId();
        const qint64 before = clock.nowMs();
        test::finish(manager->stop(QStringLiteral("quit")), &clock, 100ms);
        // The core gets at least 3 s to answer SIGTERM before it is killed.
        QVERIFY(clock.nowMs() - before >= 3000);
        QVERIFY(!processAlive(pid));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("stopped"));
    }

    void coreDiesDuringRun()
    {
        const auto manager = makeManager();
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        // Remembered now, so that its removal can be checked after the session has been torn down.
        const QString dir = manager->sessionDir();
        ::kill(pid_t(manager->process()->processId()), SIGKILL);
        VORN_TRY_COMPARE(statuses(m_published).last(), QStringLiteral("error"));
        QCOMPARE(lastError(), QStringLiteral("ядро vorn остановилось (код -1). Отключено."));
        // A core that dies by itself leads from running straight to error, without a stopping
        // state between.
        QCOMPARE(statuses(m_published),
            (QStringList { QStringLiteral("starting"), QStringLiteral("running"), QStringLiteral("error") }));
        QVERIFY(logged(QStringLiteral("E/VPN: ядро vorn остановилось (код -1); tearing the session down")));
        // The system proxy is taken back here too, or the Mac would keep sending its traffic to a
        // port nobody serves.
        QCOMPARE(m_helper->ops().last(), QStringLiteral("clear_proxy"));
        QVERIFY(!QFile::exists(dir));
        QVERIFY(!manager->isUp());
    }

    void outputStaysBounded()
    {
        qputenv("VORN_FAKE_CORE_MODE", "flood");
        const auto manager = makeManager();
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        // The start can finish before this line has come through its pipe, hence the wait.
        VORN_TRY_VERIFY(manager->output().contains(QStringLiteral("fake core: stderr line")));
        QVERIFY(manager->output().size() <= DesktopCoreManager::kOutputLimit + 200);
        QVERIFY(manager->output().contains(QStringLiteral("2999 xxx")));
        QVERIFY(!manager->output().contains(QStringLiteral("\n0 xxx")));
        test::finish(manager->stop(QStringLiteral("quit")));
    }

    void configThatIsNoList_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("errorStart");
        // The text comes from the JSON library's parse exception, which is published as the error
        // instead of leaving start().
        QTest::newRow("broken") << "[{"
                                << "[json.exception.parse_error";
        // Valid JSON, but the API entry can only be appended to a list.
        QTest::newRow("object") << "{}"
                                << "Конфигурация ядра не является списком JSON.";
    }
    void configThatIsNoList()
    {
        QFETCH(QString, config);
        QFETCH(QString, errorStart);
        const auto manager = makeManager();
        test::finish(manager->start(QString(), config, QStringLiteral("A"), false));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        QVERIFY2(lastError().startsWith(errorStart), qPrintable(lastError()));
        // The configuration is refused before a core is launched, and no run folder remains.
        QVERIFY(!QFile::exists(m_started));
        QCOMPARE(sessionDirs(), QString());
    }

    void tunModeWithStatusPoll()
    {
        FakeClock clock;
        // The handler reads this by reference, so setting it to false later makes the next status
        // answer report a stopped core.
        bool running = true;
        m_helper->setHandler([&](const json& request) -> std::optional<QByteArray> {
            const std::string op = request.value("op", "");
            if (op == "version")
                return QByteArray("{\"ok\":true,\"version\":\"9.9.9\"}");
            if (op == "status")
                return running ? QByteArray("{\"running\":true}") : QByteArray("{\"running\":false}");
            return QByteArray("{\"ok\":true}");
        });
        const auto manager = makeManager(&clock);
        const QString config = QStringLiteral("[{\"type\":\"tun\",\"geo\":\"__VORN_FILES_DIR__\"}]");
        test::finish(manager->start(QStringLiteral("1|a|b"), config, QStringLiteral("Рига"), true));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("running") }));
        QVERIFY(logged(QStringLiteral("I/VPN: core: vorn-core (macOS TUN)")));
        // TUN mode asks for no system proxy.
        QCOMPARE(m_helper->ops(), (QStringList { QStringLiteral("version"), QStringLiteral("tun_up") }));
        const json tunUp = m_helper->requests().last();
        // The helper is told which process the tunnel belongs to.
        QCOMPARE(tunUp["app_pid"].get<qint64>(), QCoreApplication::applicationPid());
        // The configuration travels as a string inside the JSON request, so it takes a second
        // parse to look into it.
        const json sent = json::parse(tunUp["config"].get<std::string>());
        QCOMPARE(QString::fromStdString(sent[0]["geo"]), m_paths.geoDir);
        QCOMPARE(QString::fromStdString(sent[1]["secret"]).size(), 24);
        QVERIFY(!QFile::exists(m_started)); // the helper runs the core, not we

        // The first poll falls 3 s after the start. The clock moves by hand, so exactly one is
        // due.
        clock.advance(3s);
        VORN_TRY_COMPARE(m_helper->ops().count(QStringLiteral("status")), 1);
        // An unreachable helper changes nothing.
        m_helper->close();
        clock.advance(3s);
        // Real time for the failed connection to be noticed; the fake clock stands still
        // meanwhile.
        QTest::qWait(50);
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        QVERIFY(m_helper->listen());
        running = false;
        clock.advance(3s);
        VORN_TRY_COMPARE(statuses(m_published).last(), QStringLiteral("error"));
        QCOMPARE(lastError(), QStringLiteral("ядро vorn с TUN остановилось. Отключено."));
        // The session is torn down through the helper, which holds the tunnel. There is no proxy
        // to clear.
        QCOMPARE(m_helper->ops().last(), QStringLiteral("tun_down"));
        QVERIFY(!m_helper->ops().contains(QStringLiteral("clear_proxy")));
        QCOMPARE(sessionDirs(), QString());
        clock.advance(3s);
        QTest::qWait(20);
        // The two polls that reached the helper: the one made while it was closed left no record,
        // and after the error no more are sent.
        QCOMPARE(m_helper->ops().count(QStringLiteral("status")), 2);
    }

    void tunRefused()
    {
        const QString log = numberedLines(1, 14).join(u'\n') + QStringLiteral("\nutun: Operation NOT permitted");
        m_helper->setHandler([&](const json& request) -> std::optional<QByteArray> {
            const std::string op = request.value("op", "");
            if (op == "version")
                return QByteArray("{\"ok\":true,\"version\":\"9.9.9\"}");
            if (op == "tun_up") {
                json reply { { "ok", false }, { "error", "boom" }, { "log", log.toStdString() } };
                return QByteArray::fromStdString(reply.dump());
            }
            return QByteArray("{\"ok\":true}");
        });
        const auto manager = makeManager();
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), true));
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        QCOMPARE(lastError(),
            QStringLiteral("macOS не дала создать utun.\n\n") + numberedLines(4, 14).join(u'\n')
                + QStringLiteral("\nutun: Operation NOT permitted"));
        // A refused tunnel was not brought up, so there is nothing to take down.
        QVERIFY(!m_helper->ops().contains(QStringLiteral("tun_down")));
    }

    void helperFailureEndsStart()
    {
        m_helper->close();
        // The local runner installs and starts the scripted core as helper,
        // which never answers: the start gives up with the helper's message.
        FakeClock clock;
        const auto manager = makeManager(&clock);
        // Without an installed helper and with nobody on the socket, the manager has to install
        // one before it can go on.
        QFile::remove(m_paths.installedHelper);
        test::finish(manager->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false), &clock, 100ms);
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        QCOMPARE(lastError(), QStringLiteral("помощник vorn не запустился после установки"));
        QCOMPARE(sessionDirs(), QString());
    }

    void configPreparedForTheCore_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expectedHead"); // the entries before the API entry
        // Compared as text, so the order of keys, the number format and null all have to come
        // through unchanged. Only the space after the comma goes, since both sides are in compact
        // form.
        QTest::newRow("no placeholder: unchanged") << "[{\"a\":\"x\",\"b\":[1,2.5,{\"c\":null}],\"t\":true}, \"s\"]"
                                                   << "{\"a\":\"x\",\"b\":[1,2.5,{\"c\":null}],\"t\":true},\"s\"";
        // Values are replaced at any depth and more than once in a string, while a key that looks
        // like the placeholder stays. In the expected text `@` stands for the folder, which
        // differs in each run.
        QTest::newRow("placeholder in nested strings")
            << "[{\"rules\":[{\"geoip\":\"__VORN_FILES_DIR__/"
               "geoip.dat\"}],\"__VORN_FILES_DIR__\":\"__VORN_FILES_DIR____VORN_FILES_DIR__\"}]"
            << "{\"rules\":[{\"geoip\":\"@/geoip.dat\"}],\"__VORN_FILES_DIR__\":\"@@\"}";
    }
    void configPreparedForTheCore()
    {
        QFETCH(QString, config);
        QFETCH(QString, expectedHead);
        const auto manager = makeManager();
        // TUN mode is used because the configuration then goes to the helper, which records it.
        // The last request is `tun_up`.
        test::finish(manager->start(QString(), config, QStringLiteral("A"), true));
        QCOMPARE(statuses(m_published).last(), QStringLiteral("running"));
        const json sent = json::parse(m_helper->requests().last()["config"].get<std::string>());
        json head = sent;
        // Removes the API entry, whose port and secret change with every start and cannot be
        // compared as text.
        head.erase(head.end() - 1);
        // The geo folder holds a quote: it stays inside its JSON string.
        const std::string geo = json(m_paths.geoDir.toStdString()).dump();
        QString expected = QStringLiteral("[") + expectedHead + QStringLiteral("]");
        expected.replace(u'@', QString::fromStdString(geo.substr(1, geo.size() - 2)));
        QCOMPARE(QString::fromStdString(head.dump()), expected);
        // The address and the secret, and no other field.
        QCOMPARE(sent.back().size(), std::size_t(2));
        test::finish(manager->stop(QStringLiteral("quit")));
    }

    void tunUpWithoutAnswerTimesOut()
    {
        FakeClock clock;
        m_helper->setHandler([](const json& request) -> std::optional<QByteArray> {
            if (request.value("op", "") == "version")
                return QByteArray("{\"ok\":true,\"version\":\"9.9.9\"}");
            // No value means no answer: the helper keeps the request open and the manager goes on
            // waiting.
            if (request.value("op", "") == "tun_up")
                return std::nullopt;
            return QByteArray("{\"ok\":true}");
        });
        const auto manager = makeManager(&clock);
        bool done = false;
        // Starts the coroutine without waiting for it. Manager and flag are passed as parameters
        // because these live in the coroutine's frame, whereas captures would be gone with the
        // temporary lambda at the first suspension. Both objects outlive the run.
        [](DesktopCoreManager* m, bool& d) -> QCoro::Task<> {
            co_await m->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), true);
            d = true;
        }(manager.get(), done);
        VORN_TRY_VERIFY(m_helper->ops().contains(QStringLiteral("tun_up")));
        // One second short of the limit. The wait in real time lets a timer that fired too early
        // show itself.
        clock.advance(39s);
        QTest::qWait(20);
        QVERIFY(!done);
        clock.advance(1s);
        VORN_TRY_VERIFY(done);
        QCOMPARE(statuses(m_published), (QStringList { QStringLiteral("starting"), QStringLiteral("error") }));
        QCOMPARE(lastError(), QStringLiteral("помощник vorn не ответил за 40 с"));
    }

    void stopWhileTunComesUpTakesItDown()
    {
        m_helper->setHandler([](const json& request) -> std::optional<QByteArray> {
            if (request.value("op", "") == "version")
                return QByteArray("{\"ok\":true,\"version\":\"9.9.9\"}");
            if (request.value("op", "") == "tun_up")
                return std::nullopt;
            return QByteArray("{\"ok\":true}");
        });
        const auto manager = makeManager();
        bool done = false;
        [](DesktopCoreManager* m, bool& d) -> QCoro::Task<> {
            co_await m->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), true);
            d = true;
        }(manager.get(), done);
        VORN_TRY_VERIFY(m_helper->ops().contains(QStringLiteral("tun_up")));
        // The stop finishes although `tun_up` is still unanswered; it does not wait for the
        // helper.
        test::finish(manager->stop(QStringLiteral("toggle")));
        // Not yet, since the helper has not said whether the tunnel is up.
        QVERIFY(!m_helper->ops().contains(QStringLiteral("tun_down")));
        // The late success arrives after the stop. The start that is still waiting sees that it
        // was overtaken and takes the tunnel down, which would otherwise stay up with nobody in
        // charge of it.
        m_helper->answerPending("{\"ok\":true}");
        VORN_TRY_VERIFY(done);
        VORN_TRY_COMPARE(m_helper->ops().last(), QStringLiteral("tun_down"));
        // The overtaken start publishes neither running nor error after stopped.
        QCOMPARE(statuses(m_published),
            (QStringList { QStringLiteral("starting"), QStringLiteral("stopping"), QStringLiteral("stopped") }));
        QVERIFY(!manager->isUp());
    }

    void stopDuringStartWins()
    {
        // The helper holds the version answer until the stop has run.
        m_helper->setHandler([](const json&) -> std::optional<QByteArray> { return std::nullopt; });
        const auto manager = makeManager();
        bool startDone = false;
        [](DesktopCoreManager* m, bool& done) -> QCoro::Task<> {
            co_await m->start(QString(), QStringLiteral("[]"), QStringLiteral("A"), false);
            done = true;
        }(manager.get(), startDone);
        // The start now waits on its first question to the helper, before any core has been
        // launched.
        VORN_TRY_COMPARE(m_helper->requests().size(), 1);
        test::finish(manager->stop(QStringLiteral("power button")));
        // Set before the held answer is released, so that a further version request would not be
        // left hanging too.
        m_helper->answerVersion(QStringLiteral("9.9.9"));
        m_helper->answerPending("{\"ok\":true,\"version\":\"9.9.9\"}");
        VORN_TRY_VERIFY(startDone);
        // The start continues with a good answer but must notice the stop: it publishes nothing
        // more, launches no core and leaves no folder.
        QCOMPARE(statuses(m_published),
            (QStringList { QStringLiteral("starting"), QStringLiteral("stopping"), QStringLiteral("stopped") }));
        QVERIFY(!manager->isUp());
        QVERIFY(!QFile::exists(m_started));
        QCOMPARE(sessionDirs(), QString());
    }
};

// Written out instead of using Qt Test's macro, because the executable has to choose its role
// first.
int main(int argc, char** argv)
{
    // Decided before an application object exists: runFakeCore() creates its own, and a process
    // may have only one.
    if (argc >= 2 && qstrcmp(argv[1], "--fake-core") == 0)
        return runFakeCore(argc, argv);
    QCoreApplication app(argc, argv);
    TestDesktopCoreManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopcoremanager.moc"
