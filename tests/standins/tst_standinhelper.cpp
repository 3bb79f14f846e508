/*
 * Runs the helper as a process of its own, talks to it over a local socket in one-line JSON
 * requests, and checks its answers along with what it leaves outside: listening ports, the socket
 * file, the core's log and file modes. One helper is started before the first test and shared, so
 * a test that uses it has to end with no core running. Tests that stop the helper, slow its start
 * or change the umask start another one. Around tun_up the pattern is the same: build a
 * configuration on a free port, start, then use that port to tell whether the core is alive or
 * gone.
 */
#include "peers/eventwait.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"
#include "peers/standingeo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn::test;
using json = nlohmann::ordered_json;

// QCOMPARE cannot take JSON values: their conversions make it ambiguous.
#define COMPARE_JSON(actual, expected)                                                                                 \
    QVERIFY2((actual) == (expected), ((actual).dump() + " != " + json(expected).dump()).c_str())

namespace {

// Serves as the foreign user's uid and as the first group id the child tries.
constexpr uid_t kNobody = 65534;

QByteArray tunConfig(quint16 socksPort)
{
    // The layout matters: tunDownDuringTunUpEndsTheStartAtOnce replaces a piece of this text that
    // spans a line break. If the wording or the break changes here, that replacement finds nothing
    // and reports nothing.
    QByteArray text = R"([
{"device_name":"utun","auto_route":true,"addresses":["172.19.0.1/30"],"mtu":9000,"sniff":true,"dns_hijack":true,
 "dns":{"fake_ip":{"bypass_domains":["lan"]},"servers":[]},
 "rules":[{"masks":{"any_destination":true},"action":"allow"}]},
{"address":"127.0.0.1:@SOCKS@","protocol":{"type":"socks"},"sniff":true,"rules":[{"masks":{"any_destination":true},"action":"allow"}]}
])";
    return text.replace("@SOCKS@", QByteArray::number(socksPort));
}

// Sends one request as another user, in a child process that only makes
// system calls; the answer comes back through a pipe.
QByteArray requestAsUser(const QString& socketPath, uid_t uid, const QByteArray& request)
{
    int pipeEnds[2];
    // An empty result stands for every failure here, and the caller treats it as no answer.
    if (::pipe(pipeEnds) != 0)
        return {};
    // Converted before the fork, because allocating memory in the child of a threaded program can
    // hang on a lock that another thread held.
    const QByteArray path = socketPath.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group has to change first: once setuid has given up root, setgid is no longer
        // permitted. The second id is for systems that refuse the first.
        if (::setgid(kNobody) != 0 && ::setgid(65533) != 0)
            ::_exit(3);
        // _exit leaves without running the exit handlers or flushing the buffers that the fork
        // copied from the test program.
        if (::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed structure keeps its
        // terminating null.
        std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof(address.sun_path) - 1));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(4);
        [[maybe_unused]] auto sent = ::write(fd, request.constData(), request.size());
        char buffer[4096];
        ssize_t got = 0;
        // Passes on whatever arrives until the helper closes the connection or the read fails.
        while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
            [[maybe_unused]] auto passed = ::write(pipeEnds[1], buffer, got);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray answer;
    char buffer[4096];
    ssize_t got = 0;
    // Ends when the child's exit closes the last write end. The parent closed its own copy above;
    // with that still open, this read would never see the end.
    while ((got = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
        answer.append(buffer, got);
    ::close(pipeEnds[0]);
    // Collects the child so that no zombie stays behind. The status is not looked at, since a
    // child that failed early already shows as an empty answer.
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer.trimmed();
}

// The permission bits of a file or folder, as the kernel has them.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    // A failed stat yields all bits set, which equals neither 0700 nor 0600, so a missing file
    // fails the comparison instead of passing it.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and the shared helper carries its
// state from one to the next.
class TestStandinHelper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void versionIsTheCoresVersion();
    void systemProxyIsRecordedAndReported();
    void badRequestsAreAnsweredWithAnError_data();
    void badRequestsAreAnsweredWithAnError();
    void requestOverOneMebibyteIsRefused();
    void tunUpRunsTheCoreUntilTunDown();
    void tunUpOfABadConfigurationReportsItsLog();
    void peerWithAnotherUidIsRefused();
    void stoppedHelperLeavesNoCoreNorSocket();
    void tunDownDuringTunUpEndsTheStartAtOnce();
    void runFilesAreTheOwnersAloneFromTheStart();

private:
    StandinHelper m_helper;
};

// A failure here keeps the other tests from running, so a missing core executable is reported
// once, with its path.
void TestStandinHelper::initTestCase()
{
    QVERIFY2(QFileInfo::exists(coreExecutablePath()), qPrintable(coreExecutablePath()));
    QVERIFY2(m_helper.start(::getuid()), qPrintable(m_helper.output()));
}

void TestStandinHelper::versionIsTheCoresVersion()
{
    QProcess version;
    version.start(coreExecutablePath(), { QStringLiteral("version") });
    QVERIFY(version.waitForFinished(5000));
    const QByteArray printed = version.readAllStandardOutput().trimmed();
    QVERIFY(printed.startsWith("vorn "));

    const auto answer = m_helper.request({ { "op", "version" } });
    QVERIFY(answer);
    COMPARE_JSON((*answer)["ok"], json(true));
    // The first 5 characters, "vorn ", are cut off: a core that prints "vorn 1.2" must be reported
    // as "1.2".
    QCOMPARE(QByteArray::fromStdString((*answer)["version"].get<std::string>()), printed.mid(5).trimmed());
}

void TestStandinHelper::systemProxyIsRecordedAndReported()
{
    auto status = m_helper.request({ { "op", "status" } });
    QVERIFY(status);
    COMPARE_JSON((*status)["running"], json(false));

    const auto set = m_helper.request({ { "op", "set_proxy" }, { "http_port", 2081 }, { "socks_port", 2080 } });
    QVERIFY(set);
    COMPARE_JSON((*set)["ok"], json(true));
    status = m_helper.request({ { "op", "status" } });
    // Read back through status, so this proves that the ports were kept and not just acknowledged.
    // Key order counts in an ordered_json comparison.
    COMPARE_JSON((*status)["proxy"], json({ { "http_port", 2081 }, { "socks_port", 2080 } }));

    const auto cleared = m_helper.request({ { "op", "clear_proxy" } });
    QVERIFY(cleared);
    COMPARE_JSON((*cleared)["ok"], json(true));
    status = m_helper.request({ { "op", "status" } });
    COMPARE_JSON((*status)["proxy"], json(nullptr));
}

// Each line goes out as raw bytes with its own newline, and the error column holds only the
// beginning of the expected text.
void TestStandinHelper::badRequestsAreAnsweredWithAnError_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("version\n") << QStringLiteral("bad request");
    QTest::newRow("a list") << QByteArray("[]\n") << QStringLiteral("bad request");
    QTest::newRow("unknown op") << QByteArray(R"({"op":"reboot"})"
                                              "\n")
                                << QStringLiteral("unknown op reboot");
    // Wrong in two ways: http_port is a string and socks_port is absent.
    QTest::newRow("set_proxy without ports") << QByteArray(R"({"op":"set_proxy","http_port":"2081"})"
                                                           "\n")
                                             << QStringLiteral("set_proxy needs http_port and socks_port");
    QTest::newRow("tun_up without config") << QByteArray(R"({"op":"tun_up","app_pid":1})"
                                                         "\n")
                                           << QStringLiteral("tun_up without config");
}

void TestStandinHelper::badRequestsAreAnsweredWithAnError()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    // Uses exchange, which takes raw bytes, because a row need not be valid JSON.
    const auto answer = m_helper.exchange(line);
    QVERIFY(answer);
    const json reply = json::parse(answer->toStdString());
    COMPARE_JSON(reply["ok"], json(false));
    QVERIFY2(QString::fromStdString(reply["error"].get<std::string>()).startsWith(error), answer->constData());
}

void TestStandinHelper::requestOverOneMebibyteIsRefused()
{
    // A whole config member just under the cap still passes the reading.
    const QByteArray padding(1024 * 1024 - 64, 'x');
    // The text around the padding adds 25 bytes, so the line has 1048512 + 25 = 1048537 bytes, 39
    // below one mebibyte.
    const auto fits = m_helper.exchange(R"({"op":"status","pad":")" + padding + "\"}\n");
    QVERIFY(fits);
    COMPARE_JSON(json::parse(fits->toStdString())["ok"], json(true));

    // 16 bytes over the cap and without a newline, so the refusal has to come from counting bytes
    // and cannot wait for the end of the line.
    const auto tooLarge = m_helper.exchange(QByteArray(1024 * 1024 + 16, '{'));
    QVERIFY(tooLarge);
    COMPARE_JSON(json::parse(tooLarge->toStdString())["error"], json("request too large"));
}

void TestStandinHelper::tunUpRunsTheCoreUntilTunDown()
{
    const quint16 socksPort = freeTcpPort();
    const auto up
        = m_helper.request({ { "op", "tun_up" }, { "config", tunConfig(socksPort).toStdString() }, { "app_pid", 1 } });
    QVERIFY(up);
    // Prints the whole reply on failure, not just the value of ok.
    QVERIFY2((*up)["ok"] == json(true), up->dump().c_str());
    COMPARE_JSON((*m_helper.request({ { "op", "status" } }))["running"], json(true));
    // Status gives the helper's own view; an open port shows that the core itself is listening.
    QVERIFY(waitForTcpPort(socksPort, 3000));

    QFile log(m_helper.coreLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("does not open a TUN device"));

    const auto down = m_helper.request({ { "op", "tun_down" } }, 15000);
    QVERIFY(down);
    COMPARE_JSON((*m_helper.request({ { "op", "status" } }))["running"], json(false));
    QTcpServer probe;
    // Listening on the same port works only once the core has let go of it, which shows that the
    // process is really gone and not merely forgotten by the helper.
    QVERIFY(probe.listen(QHostAddress::LocalHost, socksPort));
}

void TestStandinHelper::tunUpOfABadConfigurationReportsItsLog()
{
    // The TUN entry's rule points to group v, whose outbound is VLESS. That combination is what
    // the core rejects.
    const QByteArray config
        = R"([{"client_group":"v","client_chain":{"address":"192.0.2.1:443","protocol":{"type":"vless","user_id":"u"}}},
{"device_name":"utun","mtu":9000,"rules":[{"masks":{"any_destination":true},"action":"allow","client_chain":"v"}]}])";
    const auto up = m_helper.request({ { "op", "tun_up" }, { "config", config.toStdString() }, { "app_pid", 1 } });
    // Printed before the check, because a failed QVERIFY leaves the function at once.
    if (!up)
        qWarning().noquote() << m_helper.output();
    QVERIFY(up);
    COMPARE_JSON((*up)["ok"], json(false));
    const QString error = QString::fromStdString((*up)["error"].get<std::string>());
    const QString log = QString::fromStdString((*up)["log"].get<std::string>());
    // The reason must appear twice: in the short error and in the log returned with it.
    QVERIFY2(error.contains(QStringLiteral("cannot carry a VLESS outbound")), qPrintable(error));
    QVERIFY2(log.contains(QStringLiteral("cannot carry a VLESS outbound")), qPrintable(log));
    COMPARE_JSON((*m_helper.request({ { "op", "status" } }))["running"], json(false));
}

void TestStandinHelper::peerWithAnotherUidIsRefused()
{
    // Only root can switch to another uid, so the two branches create the mismatch from opposite
    // sides: here the client changes, below the helper expects someone else.
    if (::getuid() == 0) {
        // The socket's folder must be reachable for the other user.
        QFile::setPermissions(QFileInfo(m_helper.socketPath()).absolutePath(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        const QByteArray answer = requestAsUser(m_helper.socketPath(), kNobody,
            R"({"op":"version"})"
            "\n");
        QVERIFY2(!answer.isEmpty(), "the other user's client got no answer");
        const json reply = json::parse(answer.toStdString());
        COMPARE_JSON(reply["ok"], json(false));
        COMPARE_JSON(reply["error"], json("not allowed"));
        // A refusal must not give away the answer next to the error.
        QVERIFY(!reply.contains("version"));
    } else {
        // Not root: a helper installed for some other user refuses this one.
        StandinHelper other;
        QVERIFY(other.start(::getuid() + 1));
        const auto reply = other.request({ { "op", "version" } });
        QVERIFY(reply);
        COMPARE_JSON((*reply)["error"], json("not allowed"));
    }
}

void TestStandinHelper::stoppedHelperLeavesNoCoreNorSocket()
{
    StandinHelper helper;
    QVERIFY(helper.start(::getuid()));
    const quint16 socksPort = freeTcpPort();
    const auto up
        = helper.request({ { "op", "tun_up" }, { "config", tunConfig(socksPort).toStdString() }, { "app_pid", 1 } });
    QVERIFY(up);
    COMPARE_JSON((*up)["ok"], json(true));
    QVERIFY(waitForTcpPort(socksPort, 3000));

    // Stopped without a tun_down first, so ending the core is left to the helper's own shutdown.
    helper.stop();
    QVERIFY(!QFileInfo::exists(helper.socketPath()));
    QTcpServer probe;
    QVERIFY2(probe.listen(QHostAddress::LocalHost, socksPort), "the core outlived its helper");
}

void TestStandinHelper::tunDownDuringTunUpEndsTheStartAtOnce()
{
    StandinHelper helper;
    QVERIFY(helper.start(::getuid()));
    // A large site list keeps the core busy reading it before it says it has started.
    QList<GeoSiteDomain> domains;
    for (int i = 0; i < 200000; ++i)
        domains.append({ GeoSiteDomain::Suffix, QStringLiteral("site%1.test").arg(i), {} });
    // Has to be in place before tun_up, since the configuration below refers to it.
    QFile geo(helper.geoDir() + QStringLiteral("/geosite.dat"));
    QVERIFY(geo.open(QIODevice::WriteOnly));
    geo.write(encodeGeoSite({ { QStringLiteral("SLOW"), domains } }));
    geo.close();
    QByteArray config = tunConfig(freeTcpPort());
    // The pattern runs on into the next entry's first key, so only the TUN entry's mask is
    // replaced; the SOCKS entry has the same mask but a different ending. The file stores the code
    // as SLOW and the mask asks for slow, as the lookup ignores case.
    config.replace(R"("masks":{"any_destination":true},"action":"allow"}]},
{"address")",
        R"("masks":{"path":"__VORN_FILES_DIR__/geosite.dat","format":"geosite_dat","code":"slow"},"action":"allow"}]},
{"address")");

    // A bare socket lets the start stay unanswered while a second request goes out; request would
    // wait for the reply.
    QLocalSocket starting;
    starting.connectToServer(helper.socketPath());
    QVERIFY(starting.waitForConnected(3000));
    const json up = { { "op", "tun_up" }, { "config", config.toStdString() }, { "app_pid", 1 } };
    starting.write(QByteArray::fromStdString(up.dump()) + '\n');
    QVERIFY(starting.waitForBytesWritten(3000));
    // Without this wait tun_down could arrive before the start is under way, and nothing would be
    // interrupted.
    VORN_TRY_VERIFY_WITH_TIMEOUT(helper.output().contains(QStringLiteral("starting the core for TUN mode")), 5000);

    const auto down = helper.request({ { "op", "tun_down" } }, 15000);
    QVERIFY(down);
    COMPARE_JSON((*down)["ok"], json(true));
    QElapsedTimer answered;
    answered.start();
    QByteArray line;
    // Collects the overtaken start's reply in steps of 50 ms, for at most about 5 s after tun_down
    // was answered, and gives up early if the connection closes.
    while (!line.contains('\n') && answered.elapsed() < 5000 && starting.state() == QLocalSocket::ConnectedState) {
        starting.waitForReadyRead(50);
        line += starting.readAll();
    }
    // Picks up bytes that came in together with the disconnect, which ends the loop above.
    line += starting.readAll();
    QVERIFY2(line.contains('\n'), "the start that the stop overtook gave no answer");
    const json reply = json::parse(line.left(line.indexOf('\n')).toStdString());
    COMPARE_JSON(reply["ok"], json(false));
    COMPARE_JSON(reply["error"], json("tun_down stopped the core before it started"));

    // The helper goes on serving, and a new start is not refused as busy.
    COMPARE_JSON((*helper.request({ { "op", "status" } }))["running"], json(false));
    const quint16 socksPort = freeTcpPort();
    const auto again
        = helper.request({ { "op", "tun_up" }, { "config", tunConfig(socksPort).toStdString() }, { "app_pid", 1 } });
    QVERIFY(again);
    QVERIFY2((*again)["ok"] == json(true), again->dump().c_str());
    QVERIFY(helper.request({ { "op", "tun_down" } }, 15000));
}

void TestStandinHelper::runFilesAreTheOwnersAloneFromTheStart()
{
    // A permissive umask, which the helper inherits, must not leak into what it creates.
    StandinHelper helper;
    // The umask belongs to the whole test process, so it is put back right after the start and
    // before any check that could leave the function.
    const mode_t before = ::umask(0);
    const bool started = helper.start(::getuid());
    ::umask(before);
    QVERIFY(started);
    const quint16 socksPort = freeTcpPort();
    const auto up
        = helper.request({ { "op", "tun_up" }, { "config", tunConfig(socksPort).toStdString() }, { "app_pid", 1 } });
    QVERIFY(up);
    QVERIFY2((*up)["ok"] == json(true), up->dump().c_str());
    // The run folder is derived from the log's path; the configuration file is expected beside it.
    const QString runDir = QFileInfo(helper.coreLogPath()).absolutePath();
    // With a umask of 0 nothing is masked away, so these exact modes can only come from what the
    // creating code asks for.
    QCOMPARE(modeOf(runDir), mode_t(0700));
    QCOMPARE(modeOf(helper.coreLogPath()), mode_t(0600));
    QCOMPARE(modeOf(runDir + QStringLiteral("/tun-core.json")), mode_t(0600));
    QVERIFY(helper.request({ { "op", "tun_down" } }, 15000));
}

QTEST_GUILESS_MAIN(TestStandinHelper)
#include "tst_standinhelper.moc"
