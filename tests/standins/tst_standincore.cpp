#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <nlohmann/json.hpp>

using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

// Fills the @NAME@ places of a configuration written out in full.
QByteArray fill(QByteArray text, const QList<std::pair<QByteArray, QByteArray>>& values)
{
    for (const auto& [name, value] : values)
        text.replace('@' + name + '@', value);
    return text;
}

QByteArray port(quint16 number)
{
    return QByteArray::number(number);
}

// A user's SOCKS5 proxy with a login, reached from an HTTP inbound with its
// own login; two rules block before the fallback sends all through the proxy.
const QByteArray kUserProxyConfig = R"([
{"client_group":"proxy","client_chain":{"address":"127.0.0.1:@SOCKS@","protocol":{"type":"socks","username":"alice","password":"s0cks-pass"}}},
{"address":"127.0.0.1:@HTTP_IN@","protocol":{"type":"http","username":"local","password":"in-pass"},"sniff":true,"rules":[
  {"masks":{"any":[{"domain_suffix":["blocked.test"]},{"domain":["exact.block.test"]}]},"action":"block"},
  {"masks":{"all":[{"any":[{"ip_cidr":["127.0.0.0/8"]}]},{"destination_port":[@BLOCKED_PORT@]}]},"action":"block"},
  {"masks":{"any_destination":true},"action":"allow","client_chain":"proxy"}]},
{"address":"127.0.0.1:@SOCKS_IN@","protocol":{"type":"socks"},"sniff":true,"rules":[
  {"masks":{"any":[{"domain_keyword":["ads"]}]},"action":"block"},
  {"masks":{"destination_port_range":"@LOW@:@HIGH@"},"action":"block"},
  {"masks":{"any_destination":true},"action":"allow","client_chain":"proxy"}]},
{"clash_api_address":"127.0.0.1:@API@","secret":"api-secret-24-characters"}
])";

// An HTTP proxy with a login as the entry, dialing a SOCKS5 exit with a login.
const QByteArray kChainConfig = R"([
{"client_group":"entry","client_chain":{"address":"127.0.0.1:@HTTP_PROXY@","protocol":{"type":"http","username":"bob","password":"tiny-pass"}}},
{"client_group":"exit","client_chain":{"chain":["entry",{"address":"127.0.0.1:@SOCKS@","protocol":{"type":"socks","username":"alice","password":"s0cks-pass"}}]}},
{"address":"127.0.0.1:@SOCKS_IN@","protocol":{"type":"socks","username":"me","password":"pw"},"sniff":true,"rules":[
  {"masks":{"any_destination":true},"action":"allow","client_chain":"exit"}]}
])";

// Reads without blocking the event loop: the target runs in this process.
QByteArray readAtLeast(QTcpSocket& socket, qint64 n, int limitMs = 5000)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (data.size() < n && clock.elapsed() < limitMs) {
        data += socket.read(n - data.size());
        if (data.size() >= n || socket.state() != QAbstractSocket::ConnectedState)
            break;
        QTest::qWait(5);
    }
    data += socket.read(n - data.size());
    return data;
}

QByteArray readToEnd(QTcpSocket& socket, int limitMs = 5000)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < limitMs) {
        QTest::qWait(5);
        data += socket.readAll();
    }
    return data + socket.readAll();
}

struct SocksAnswer {
    int method = -1; // the method the inbound chose
    int reply = -1; // the reply code of the CONNECT request
    QByteArray body; // what came back after an HTTP GET through it
};

// A SOCKS5 client by hand, so each byte of the exchange is the test's own.
SocksAnswer socksGet(quint16 inbound, const QByteArray& host, quint16 targetPort, const QByteArray& user = {},
    const QByteArray& password = {})
{
    SocksAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, inbound);
    if (!socket.waitForConnected(3000))
        return answer;
    auto readN = [&socket](qint64 n) { return readAtLeast(socket, n); };
    socket.write(user.isEmpty() ? QByteArray::fromHex("050100") : QByteArray::fromHex("050102"));
    const QByteArray choice = readN(2);
    if (choice.size() < 2)
        return answer;
    answer.method = static_cast<unsigned char>(choice[1]);
    if (answer.method == 0xff)
        return answer;
    if (answer.method == 0x02) {
        socket.write(QByteArray(1, 0x01) + char(user.size()) + user + char(password.size()) + password);
        if (readN(2) != QByteArray::fromHex("0100"))
            return answer;
    }
    char portBytes[2];
    qToBigEndian<quint16>(targetPort, portBytes);
    socket.write(QByteArray::fromHex("05010003") + char(host.size()) + host + QByteArray(portBytes, 2));
    const QByteArray reply = readN(10);
    if (reply.size() < 2)
        return answer;
    answer.reply = static_cast<unsigned char>(reply[1]);
    if (answer.reply != 0)
        return answer;
    socket.write("GET /via-socks HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    answer.body = readToEnd(socket);
    return answer;
}

// One raw request to an HTTP inbound; the whole answer.
QByteArray rawHttp(quint16 inbound, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, inbound);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (
        !answer.contains("\r\n\r\n") && socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        QTest::qWait(5);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

bool portIsFree(quint16 number)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, number);
}

} // namespace

class TestStandinCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void versionNamesTheCore();
    void userProxyThroughAuthenticatedHttpInbound();
    void httpInboundChallengesUntilTheRightLogin_data();
    void httpInboundChallengesUntilTheRightLogin();
    void rulesDecideEachSocksDestination_data();
    void rulesDecideEachSocksDestination();
    void chainCrossesHttpProxyThenSocksProxy();
    void httpsProxyIsUsedOnlyAsItsVerifySays_data();
    void httpsProxyIsUsedOnlyAsItsVerifySays();
    void apiAnswersOnlyTheExactSecret_data();
    void apiAnswersOnlyTheExactSecret();
    void tunInboundIsAcceptedNotOpened();
    void refusedConfigurationExitsAndListensOnNothing_data();
    void refusedConfigurationExitsAndListensOnNothing();

private:
    QByteArray userProxyConfig();

    MicrosocksPeer m_socks;
    HttpTarget m_target;
    quint16 m_httpIn = 0;
    quint16 m_socksIn = 0;
    quint16 m_api = 0;
    quint16 m_blockedPort = 0;
};

void TestStandinCore::initTestCase()
{
    QVERIFY2(QFileInfo::exists(coreExecutablePath()), qPrintable(coreExecutablePath()));
    QVERIFY2(m_socks.start(QStringLiteral("alice"), QStringLiteral("s0cks-pass")), "microsocks did not start");
    QVERIFY(m_target.start());
    m_httpIn = freeTcpPort();
    m_socksIn = freeTcpPort();
    m_api = freeTcpPort();
    m_blockedPort = freeTcpPort();
}

QByteArray TestStandinCore::userProxyConfig()
{
    return fill(kUserProxyConfig,
        { { "SOCKS", port(m_socks.port()) }, { "HTTP_IN", port(m_httpIn) }, { "SOCKS_IN", port(m_socksIn) },
            { "API", port(m_api) }, { "BLOCKED_PORT", port(m_blockedPort) }, { "LOW", "1" }, { "HIGH", "79" } });
}

void TestStandinCore::versionNamesTheCore()
{
    QProcess process;
    process.start(coreExecutablePath(), { QStringLiteral("version") });
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().trimmed().startsWith("vorn "));
}

void TestStandinCore::userProxyThroughAuthenticatedHttpInbound()
{
    StandinCore core;
    QVERIFY2(core.start(userProxyConfig()), qPrintable(core.output()));

    // Qt sends the proxy login only after a 407 with a Basic challenge.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_httpIn));
    int challenges = 0;
    connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
        [&challenges](const QNetworkProxy&, QAuthenticator* authenticator) {
            ++challenges;
            authenticator->setUser(QStringLiteral("local"));
            authenticator->setPassword(QStringLiteral("in-pass"));
        });
    const int hitsBefore = m_target.hits();
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(m_target.url(QStringLiteral("/page?q=1"))))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), m_target.body());
    QCOMPARE(challenges, 1);
    QCOMPARE(m_target.hits(), hitsBefore + 1);
    QCOMPARE(m_target.lastPath(), QByteArray("/page?q=1"));
    // What was meant for the local proxy never reaches the site.
    QVERIFY(!m_target.lastHead().contains("Proxy-Authorization"));
    QVERIFY(!m_target.lastHead().contains("in-pass"));

    // A blocked name is answered by the inbound itself.
    std::unique_ptr<QNetworkReply> blocked(
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://www.blocked.test/")))));
    QSignalSpy blockedDone(blocked.get(), &QNetworkReply::finished);
    QVERIFY(blockedDone.wait(15000));
    QCOMPARE(blocked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    QCOMPARE(m_target.hits(), hitsBefore + 1);

    // The traffic counters saw the page go by.
    QTcpSocket api;
    api.connectToHost(QHostAddress::LocalHost, m_api);
    QVERIFY(api.waitForConnected(3000));
    api.write("GET /connections HTTP/1.1\r\nAuthorization: Bearer api-secret-24-characters\r\n\r\n");
    const QByteArray full = readToEnd(api);
    QVERIFY2(full.startsWith("HTTP/1.1 200"), full.constData());
    const json totals = json::parse(full.mid(full.indexOf("\r\n\r\n") + 4).toStdString());
    QVERIFY(totals["downloadTotal"].get<qint64>() >= m_target.body().size());
    QVERIFY(totals["uploadTotal"].get<qint64>() > 0);

    QCOMPARE(core.stop(), 0);
}

void TestStandinCore::httpInboundChallengesUntilTheRightLogin_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<bool>("passes");
    QTest::newRow("no login") << QByteArray() << false;
    QTest::newRow("wrong password") << ("Basic " + QByteArray("local:wrong").toBase64()) << false;
    QTest::newRow("password as prefix") << ("Basic " + QByteArray("local:in-pas").toBase64()) << false;
    QTest::newRow("other scheme") << QByteArray("Bearer in-pass") << false;
    QTest::newRow("right login") << ("Basic " + QByteArray("local:in-pass").toBase64()) << true;
}

void TestStandinCore::httpInboundChallengesUntilTheRightLogin()
{
    QFETCH(QByteArray, authorization);
    QFETCH(bool, passes);
    StandinCore core;
    QVERIFY2(core.start(userProxyConfig()), qPrintable(core.output()));
    const int hitsBefore = m_target.hits();
    QByteArray request = "GET " + m_target.url().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization.isEmpty())
        request += "Proxy-Authorization: " + authorization + "\r\n";
    const QByteArray answer = rawHttp(m_httpIn, request + "\r\n");
    if (passes) {
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QCOMPARE(m_target.hits(), hitsBefore + 1);
    } else {
        QVERIFY2(answer.startsWith("HTTP/1.1 407"), answer.constData());
        QVERIFY(answer.contains("Proxy-Authenticate: Basic"));
        QCOMPARE(m_target.hits(), hitsBefore);
    }
}

void TestStandinCore::rulesDecideEachSocksDestination_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("targetPort"); // 0: the target's port
    QTest::addColumn<bool>("allowed");
    QTest::newRow("fallback through the proxy") << QByteArray("127.0.0.1") << 0 << true;
    QTest::newRow("keyword in the name") << QByteArray("ads.example") << 0 << false;
    QTest::newRow("port inside the range") << QByteArray("127.0.0.1") << 79 << false;
    QTest::newRow("localhost through the proxy") << QByteArray("localhost") << 0 << true;
}

void TestStandinCore::rulesDecideEachSocksDestination()
{
    QFETCH(QByteArray, host);
    QFETCH(int, targetPort);
    QFETCH(bool, allowed);
    StandinCore core;
    QVERIFY2(core.start(userProxyConfig()), qPrintable(core.output()));
    const int hitsBefore = m_target.hits();
    const SocksAnswer answer = socksGet(m_socksIn, host, targetPort ? quint16(targetPort) : m_target.port());
    QCOMPARE(answer.method, 0x00);
    if (allowed) {
        QCOMPARE(answer.reply, 0x00);
        QVERIFY2(answer.body.endsWith(m_target.body()), answer.body.constData());
        QCOMPARE(m_target.hits(), hitsBefore + 1);
    } else {
        QCOMPARE(answer.reply, 0x02); // not allowed by the rules
        QCOMPARE(m_target.hits(), hitsBefore);
    }
}

void TestStandinCore::chainCrossesHttpProxyThenSocksProxy()
{
    TinyproxyPeer tinyproxy;
    QVERIFY2(tinyproxy.start(QStringLiteral("bob"), QStringLiteral("tiny-pass")), "tinyproxy did not start");
    StandinCore core;
    const quint16 socksIn = freeTcpPort();
    QVERIFY2(core.start(fill(kChainConfig,
                 { { "HTTP_PROXY", port(tinyproxy.port()) }, { "SOCKS", port(m_socks.port()) },
                     { "SOCKS_IN", port(socksIn) } })),
        qPrintable(core.output()));
    const int hitsBefore = m_target.hits();
    const SocksAnswer refused = socksGet(socksIn, "127.0.0.1", m_target.port(), "me", "wrong");
    QCOMPARE(refused.reply, -1);
    const SocksAnswer answer = socksGet(socksIn, "127.0.0.1", m_target.port(), "me", "pw");
    QCOMPARE(answer.method, 0x02);
    QCOMPARE(answer.reply, 0x00);
    QVERIFY2(answer.body.endsWith(m_target.body()), answer.body.constData());
    QCOMPARE(m_target.hits(), hitsBefore + 1);
}

void TestStandinCore::httpsProxyIsUsedOnlyAsItsVerifySays_data()
{
    QTest::addColumn<bool>("verify");
    QTest::newRow("unchecked certificate") << false;
    QTest::newRow("certificate nobody vouches for") << true;
}

void TestStandinCore::httpsProxyIsUsedOnlyAsItsVerifySays()
{
    QFETCH(bool, verify);
    QTemporaryDir dir;
    const auto certificate = makeSelfSignedCertificate(dir.path());
    QVERIFY2(certificate, "openssl made no certificate");
    TinyproxyPeer tinyproxy;
    QVERIFY2(tinyproxy.start(QStringLiteral("bob"), QStringLiteral("tiny-pass")), "tinyproxy did not start");
    TlsForwarder https;
    QVERIFY(https.start(*certificate, tinyproxy.port()));
    const quint16 socksIn = freeTcpPort();
    const QByteArray config = fill(R"([
{"client_group":"tls","client_chain":{"address":"127.0.0.1:@TLS@","protocol":{"type":"tls","sni_hostname":"localhost","verify":@VERIFY@,"protocol":{"type":"http","username":"bob","password":"tiny-pass"}}}},
{"address":"127.0.0.1:@SOCKS_IN@","protocol":{"type":"socks"},"sniff":true,"rules":[{"masks":{"any_destination":true},"action":"allow","client_chain":"tls"}]}
])",
        { { "TLS", port(https.port()) }, { "VERIFY", verify ? "true" : "false" }, { "SOCKS_IN", port(socksIn) } });
    StandinCore core;
    QVERIFY2(core.start(config), qPrintable(core.output()));
    const int hitsBefore = m_target.hits();
    const SocksAnswer answer = socksGet(socksIn, "127.0.0.1", m_target.port());
    if (verify) {
        // Refused, and not carried some other way either.
        QVERIFY(answer.reply > 0);
        QCOMPARE(m_target.hits(), hitsBefore);
    } else {
        QVERIFY2(
            answer.reply == 0x00, qPrintable(core.output() + " handshakes: " + QString::number(https.handshakes())));
        QVERIFY2(answer.body.endsWith(m_target.body()), answer.body.constData());
        QCOMPARE(m_target.hits(), hitsBefore + 1);
        QCOMPARE(https.handshakes(), 1);
    }
}

void TestStandinCore::apiAnswersOnlyTheExactSecret_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("exact secret") << QByteArray("Authorization: Bearer api-secret-24-characters\r\n")
                                  << QByteArray("200");
    QTest::newRow("no header") << QByteArray() << QByteArray("401");
    QTest::newRow("wrong secret") << QByteArray("Authorization: Bearer api-secret-24-characterz\r\n")
                                  << QByteArray("401");
    QTest::newRow("secret with more") << QByteArray("Authorization: Bearer api-secret-24-characters1\r\n")
                                      << QByteArray("401");
    QTest::newRow("secret without scheme")
        << QByteArray("Authorization: api-secret-24-characters\r\n") << QByteArray("401");
}

void TestStandinCore::apiAnswersOnlyTheExactSecret()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, status);
    StandinCore core;
    QVERIFY2(core.start(userProxyConfig()), qPrintable(core.output()));
    const QByteArray answer = rawHttp(m_api, "GET /connections HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header + "\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.constData());
}

void TestStandinCore::tunInboundIsAcceptedNotOpened()
{
    const quint16 socksIn = freeTcpPort();
    const QByteArray config = fill(R"([
{"device_name":"utun","auto_route":true,"addresses":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"mtu":9000,"sniff":true,"dns_hijack":true,
 "dns":{"fake_ip":{"bypass_domains":["lan","local"],"ipv4_range":"198.19.0.0/16","max_entries":60000,"missing_family":"nodata"},"servers":[{"url":"https://1.1.1.1/dns-query"}]},
 "rules":[{"masks":{"any_destination":true},"action":"allow"}]},
{"address":"127.0.0.1:@SOCKS_IN@","protocol":{"type":"socks"},"sniff":true,"rules":[{"masks":{"any_destination":true},"action":"allow"}]}
])",
        { { "SOCKS_IN", port(socksIn) } });
    StandinCore core;
    QVERIFY2(core.start(config), qPrintable(core.output()));
    QVERIFY(core.output().contains(QStringLiteral("does not open a TUN device")));
    QCOMPARE(socksGet(socksIn, "127.0.0.1", m_target.port()).reply, 0x00);
    QCOMPARE(core.stop(), 0);
}

void TestStandinCore::refusedConfigurationExitsAndListensOnNothing_data()
{
    QTest::addColumn<QByteArray>("entries"); // after a SOCKS5 inbound on @FIRST@
    QTest::addColumn<QString>("reason");
    QTest::newRow("VLESS proxy") << QByteArray(
        R"({"client_group":"v","client_chain":{"address":"192.0.2.1:443","protocol":{"type":"reality","public_key":"k","short_id":"","sni_hostname":"a.test","fingerprint":"firefox","vision":true,"protocol":{"type":"vless","user_id":"u"}}}})")
                                 << QStringLiteral("cannot carry a VLESS outbound");
    QTest::newRow("VLESS over TLS") << QByteArray(
        R"({"client_group":"v","client_chain":{"address":"192.0.2.1:443","protocol":{"type":"tls","sni_hostname":"a.test","verify":true,"protocol":{"type":"vless","user_id":"u"}}}})")
                                    << QStringLiteral("cannot carry a VLESS outbound");
    QTest::newRow("Hysteria 2 proxy") << QByteArray(
        R"({"client_group":"h","client_chain":{"address":"192.0.2.1:443","quic_settings":{"sni_hostname":"a.test","verify":true},"protocol":{"type":"hysteria2","password":"p","udp_enabled":true}}})")
                                      << QStringLiteral("cannot carry a Hysteria 2 outbound");
    QTest::newRow("unknown entry") << QByteArray(R"({"dns_server":"1.1.1.1"})") << QStringLiteral("unknown entry");
    QTest::newRow("rule to a missing group") << QByteArray(
        R"({"address":"127.0.0.1:@SECOND@","protocol":{"type":"http"},"rules":[{"masks":{"any_destination":true},"action":"allow","client_chain":"nowhere"}]})")
                                             << QStringLiteral("unknown client group nowhere");
    QTest::newRow("unknown mask") << QByteArray(
        R"({"address":"127.0.0.1:@SECOND@","protocol":{"type":"http"},"rules":[{"masks":{"source_ip":["10.0.0.0/8"]},"action":"block"}]})")
                                  << QStringLiteral("unknown mask source_ip");
    QTest::newRow("API without secret") << QByteArray(R"({"clash_api_address":"127.0.0.1:@SECOND@"})")
                                        << QStringLiteral("clash_api_address without secret");
    QTest::newRow("group cycle") << QByteArray(
        R"({"client_group":"a","client_chain":{"chain":["b"]}},{"client_group":"b","client_chain":{"chain":["a"]}})")
                                 << QStringLiteral("client group cycle");
    QTest::newRow("port already taken") << QByteArray(
        R"({"address":"127.0.0.1:@TAKEN@","protocol":{"type":"socks"},"rules":[{"masks":{"any_destination":true},"action":"allow"}]})")
                                        << QStringLiteral("cannot listen on 127.0.0.1:");
}

void TestStandinCore::refusedConfigurationExitsAndListensOnNothing()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, reason);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 first = freeTcpPort();
    const quint16 second = freeTcpPort();
    const QByteArray config = fill(R"([
{"address":"127.0.0.1:@FIRST@","protocol":{"type":"socks"},"sniff":true,"rules":[{"masks":{"any_destination":true},"action":"allow"}]},
@ENTRIES@
])",
        { { "ENTRIES", entries } });
    StandinCore core;
    QVERIFY(!core.start(
        fill(config, { { "FIRST", port(first) }, { "SECOND", port(second) }, { "TAKEN", port(taken.serverPort()) } })));
    QVERIFY(core.exitCode() != 0);
    const QString output = core.output().trimmed();
    QVERIFY2(!output.contains(u'\n'), qPrintable(output));
    QVERIFY2(output.startsWith(QStringLiteral("vorn: ")) && output.contains(reason), qPrintable(output));
    QVERIFY(portIsFree(first));
    QVERIFY(portIsFree(second));
}

QTEST_GUILESS_MAIN(TestStandinCore)
#include "tst_standincore.moc"
